// The thread execution state: a flag set that says whether the system must
// stay awake, set through a setter that answers 0 when it refuses.
#pragma once

#include <QtGlobal>

#include <functional>

namespace vn::power {

using ExecutionStateSetter = std::function<quint32(quint32 flags)>;

inline constexpr quint32 kEsContinuous = 0x80000000u;
inline constexpr quint32 kEsSystemRequired = 0x00000001u;
// Held: continuous and system required. Not held: continuous alone.
inline constexpr quint32 kExecutionStateHold = kEsContinuous | kEsSystemRequired;
inline constexpr quint32 kExecutionStateNoHold = kEsContinuous;

// Answers ES_CONTINUOUS without asking the system. On this platform the sleep
// inhibitors of the power requests are what hold off sleep, so the execution
// state has nothing of its own to set.
quint32 inertExecutionState(quint32 flags);

}  // namespace vn::power
