// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the ZOR4Socket developers
#ifndef BENCHCASES_H
#define BENCHCASES_H

#include "BenchOptions.h"
#include "BenchReporter.h"
#include "BenchTable.h"

// Each area registers its benchmarks before the run and, after it, puts each case
// beside its baseline in the table.
void registerRoundTripCases(const BenchOptions &options);
void addRoundTripRows(const BenchReporter &results, BenchTable &table);

// Connecting with the peer check on against off.
void registerPeerCheckCases(const BenchOptions &options);
void addPeerCheckRows(const BenchReporter &results, BenchTable &table);

void registerInboundCases(const BenchOptions &options);
void addInboundRows(const BenchReporter &results, BenchTable &table, const BenchOptions &options);

void registerOutboundCases(const BenchOptions &options);
void addOutboundRows(const BenchReporter &results, BenchTable &table);

// Sends from a worker thread; the thread check's cost against a build without it.
void registerThreadCases(const BenchOptions &options);
void addThreadRows(const BenchReporter &results, BenchTable &table, const BenchOptions &options);

// Command dispatch and parameter values; absent when the library has no command manager.
void registerCommandCases(const BenchOptions &options);
void addCommandRows(const BenchReporter &results, BenchTable &table);

// The host's event loop under floods from the peer: how late a 1 ms timer fires.
void addLatenessRows(BenchTable &table, const BenchOptions &options);
// The connect time of each way to connect, and the event loop's lateness while PLK
// is away and the host tries to reconnect.
void addConnectRows(BenchTable &table, const BenchOptions &options);
// Only the lateness while PLK is away, of addConnectRows(): what --plk-away-only runs.
void addPlkAwayRows(BenchTable &table, const BenchOptions &options);

// The logging categories off and on, against the library built without logging calls.
void addLoggingRows(BenchTable &table, const BenchOptions &options);

// Peak memory, each scenario in a process of its own.
void addMemoryRows(BenchTable &table, const BenchOptions &options);
int runMemoryChild(const QString &scenario, qint64 amount);

// A message of 10 Mi characters sent and a line of as many received: time, lateness
// and peak memory, each against its floor. Its memory scenarios run as children too.
void addLargeMessageRows(BenchTable &table, const BenchOptions &options, bool memory);
bool isLargeMessageChild(const QString &scenario);
int runLargeMessageChild(const QString &scenario, qint64 units);

#endif
