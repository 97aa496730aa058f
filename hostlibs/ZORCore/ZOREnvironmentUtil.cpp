// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
// a stand-in of the host's closed library, for tests
#include "ZOREnvironmentUtil.h"
#include "ZORCoreTestHook.h"

#include <atomic>

namespace {

// Holds the current edition and two query counters as process-wide atomics, so calls from several
// threads need no lock. The two Is... queries count themselves and compare the edition; setting or
// reading it directly leaves the counters alone.
std::atomic<int> g_environment { ZOREnvironmentUtil::Other };
std::atomic<int> g_standardQueries { 0 };
std::atomic<int> g_professionalQueries { 0 };

} // namespace

bool ZOREnvironmentUtil::IsZORStandardEnvironment()
{
    // Counted before the comparison, so a query that answers false counts too.
    ++g_standardQueries;
    return g_environment == Standard;
}

bool ZOREnvironmentUtil::IsZORProfessionalEnvironment()
{
    ++g_professionalQueries;
    return g_environment == Professional;
}

void ZOREnvironmentUtil::SetZOREnvironment(EnZOREnvironment environment)
{
    g_environment = environment;
}

ZOREnvironmentUtil::EnZOREnvironment ZOREnvironmentUtil::ZOREnvironment()
{
    return EnZOREnvironment(g_environment.load());
}

ZORCoreQueryCounts zorCoreQueryCounts()
{
    ZORCoreQueryCounts counts;
    // The counters are loaded one after the other, so a query running meanwhile may show in one
    // only.
    counts.standard = g_standardQueries;
    counts.professional = g_professionalQueries;
    return counts;
}

void zorCoreResetQueryCounts()
{
    g_standardQueries = 0;
    g_professionalQueries = 0;
}
