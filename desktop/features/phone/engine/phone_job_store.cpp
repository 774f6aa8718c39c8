// Phone job states and their wire names.
#include "desktop/features/phone/engine/phone_job_store.h"

#include <array>
#include <utility>

namespace vn::phoneengine {

namespace {

// One table serves both directions, so the two lookups cannot disagree. A state without an entry
// gets a null string from wireName and cannot be read back.
constexpr std::array<std::pair<PhoneJobState, const char*>, 7> kWire{{
    {PhoneJobState::waitingUpload, "waiting_upload"},
    {PhoneJobState::queued, "queued"},
    {PhoneJobState::processing, "processing"},
    {PhoneJobState::ready, "ready"},
    {PhoneJobState::failed, "failed"},
    {PhoneJobState::cancelled, "cancelled"},
    {PhoneJobState::expired, "expired"},
}};

}  // namespace

QString wireName(PhoneJobState state) {
  for (const auto& [value, name] : kWire) {
    if (value == state) return QString::fromLatin1(name);
  }
  return {};
}

std::optional<PhoneJobState> phoneJobStateFromWire(const QString& text) {
  for (const auto& [value, name] : kWire) {
    // Exact and case-sensitive: "queued" is found, "Queued" gives none.
    if (text == QLatin1String(name)) return value;
  }
  return std::nullopt;
}

bool isTerminal(PhoneJobState state) {
  // The states are named one by one, so a new final state must be added here as well as to the
  // table.
  return state == PhoneJobState::ready || state == PhoneJobState::failed || state == PhoneJobState::cancelled ||
         state == PhoneJobState::expired;
}

}  // namespace vn::phoneengine
