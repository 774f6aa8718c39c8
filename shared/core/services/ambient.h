// Values that a window or the application provides to every widget below it,
// found by walking up from a UI context (the theme, the catalogue, display settings).
#pragma once

#include <QCoreApplication>
#include <QObject>

#include <typeinfo>
#include <utility>

namespace vn::services {

// One provided value, held as a child of the object that scopes it.
template <class T>
class AmbientCell final : public QObject {
 public:
  AmbientCell(QObject* scope, T v) : QObject(scope), value(std::move(v)) {}
  T value;
};

namespace detail {
// The cell type is final, so its exact type finds it: a dynamic_cast would walk
// the bases of every sibling widget on each of the many lookups a paint makes.
template <class T>
AmbientCell<T>* directCell(const QObject* scope) {
  for (QObject* child : scope->children())
    if (typeid(*child) == typeid(AmbientCell<T>)) return static_cast<AmbientCell<T>*>(child);
  return nullptr;
}
}  // namespace detail

// Provides `value` to `scope` and everything below it; replaces an earlier one.
template <class T>
void provideAmbient(QObject* scope, T value) {
  if (auto* cell = detail::directCell<T>(scope)) {
    cell->value = std::move(value);
    return;
  }
  new AmbientCell<T>(scope, std::move(value));
}

// Removes what `scope` itself provides (values provided further up stay).
template <class T>
void withdrawAmbient(QObject* scope) {
  delete detail::directCell<T>(scope);
}

// The nearest value above `context` (itself included), then the application's; none when absent.
template <class T>
const T* lookupAmbient(const QObject* context) {
  for (const QObject* o = context; o != nullptr; o = o->parent())
    if (auto* cell = detail::directCell<T>(o)) return &cell->value;
  if (const QObject* app = QCoreApplication::instance(); app != nullptr && app != context)
    if (auto* cell = detail::directCell<T>(app)) return &cell->value;
  return nullptr;
}

}  // namespace vn::services
