// The registry cells of listening analytics: the data access object, and the
// derived cells that screens and services watch for goals, the streak, the
// week strip and word totals.
//
// The derived cells are dropped once nothing watches them. The total listened
// time is a stream that follows the sessions table by itself; the futures query
// once and keep their value until invalidated (the session recorder and the
// day rollover do that); a change of goals reaches the streak cells through
// goalsProvider being invalidated or dropped.
#pragma once

#include <memory>
#include <vector>

#include "shared/core/analytics/streak_calculator.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/services/async_value.h"

namespace vn::db {

// A new AnalyticsDao over the database of databaseProvider; the pointer also
// keeps that database alive.
extern const services::Provider<std::shared_ptr<AnalyticsDao>> analyticsDaoProvider;

using CountNotifier = services::FutureNotifier<qint64>;

extern const services::NotifierProvider<services::FutureNotifier<std::vector<UserGoal>>> goalsProvider;
// The listened milliseconds a day needs, from the "words_daily" goal.
extern const services::NotifierProvider<CountNotifier> streakThresholdMsProvider;
extern const services::NotifierProvider<services::FutureNotifier<analytics::StreakState>> streakStateProvider;
// The current streak length of streakStateProvider.
extern const services::NotifierProvider<services::FutureNotifier<int>> thresholdStreakProvider;
// The same cell under a second name: invalidating one invalidates the other.
extern const services::NotifierProvider<services::FutureNotifier<int>>& listeningStreakProvider;
// The same computation as thresholdStreakProvider, in a cell of its own.
extern const services::NotifierProvider<services::FutureNotifier<int>> streakProvider;
// The current week's marks, Monday first.
extern const services::NotifierProvider<services::FutureNotifier<std::vector<analytics::DayMark>>>
    thisWeekActivityProvider;
extern const services::NotifierProvider<CountNotifier> wordsTodayProvider;
extern const services::NotifierProvider<CountNotifier> wordsThisWeekProvider;
extern const services::NotifierProvider<CountNotifier> wordsThisMonthProvider;
extern const services::NotifierProvider<CountNotifier> totalListeningDaysProvider;
// The sum of total_played_ms over all listening sessions, again after every
// change to listening_sessions.
extern const services::NotifierProvider<services::StreamNotifier<qint64>> totalPlayedMsProvider;

}  // namespace vn::db
