// The records of the speed test: a measured setup, a saved result, the key
// that ties results to hardware and prefs, and a run under way.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/whisper/engine/desktop_engine_prefs.h"
#include "shared/core/whisper/engine/hardware_read.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace vn::whisper {

struct SpeedSetup {
  EngineModel model = EngineModel::large;
  HardwareDevice device;
  qint64 pieces = 1;
  qint64 threads = 0;
  double speed = 0;  // seconds of audio per second of wall time, over all pieces
  qint64 stateBytes = 0;

  bool operator==(const SpeedSetup&) const = default;

  // The candidate id: "<model>|cpu|<pieces>" or "<model>|gpu<ordinal>|<pieces>".
  QString id() const;
  // "SpeedSetup(<id>, <speed>x, <threads> threads, <MiB> MiB per state)".
  QString toString() const;
};

// The candidate id of a model on a device with a piece count.
QString candidateId(EngineModel model, const HardwareDevice& device, qint64 pieces);

struct SpeedResult {
  std::optional<SpeedSetup> setup;  // none: nothing usable; the engine keeps its own rule
  bool complete = false;
  bool askAgain = false;
  QDateTime at{};  // local clock

  bool operator==(const SpeedResult&) const = default;
};

struct SpeedKey {
  static constexpr qint64 kEdition = 2;

  QString fingerprint;
  QString model;  // the model id, or "auto"
  bool gpu = false;
  qint64 edition = kEdition;

  // "<fingerprint>#<model>#gpu|nogpu#e<edition>"; keys are equal when ids are.
  QString id() const;
  bool operator==(const SpeedKey& other) const { return id() == other.id(); }

  // The key of the current situation: the full fingerprint when the card may
  // be used, the processor's otherwise.
  static SpeedKey of(const HardwareRead& hardware, const DesktopEnginePrefs& prefs, bool forcedCpu);
};

// The setups a run has measured so far, at most one per candidate id.
struct SpeedPartial {
  bool floor = false;
  std::vector<SpeedSetup> setups;

  bool operator==(const SpeedPartial&) const = default;
};

// The shortest decimal text that reads back as the same double ("10.0", "9.6").
QString shortestDouble(double value);

}  // namespace vn::whisper
