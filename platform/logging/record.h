#pragma once
// The text of one diagnostic record, formatted on the writing thread:
//
//   ESC[2m2024-05-01T09:30:00.123456ZESC[0m ESC[32m INFOESC[0m ThreadId(01)
//   ESC[2mmerovan::kube_svcESC[0mESC[2m:ESC[0m Loading namespaces ...\n
//
// (one line): the UTC time with six fraction digits, dimmed; the level as five
// right-aligned characters in its colour; the thread's number; the target,
// dimmed, and a dimmed colon; the message; a line feed.

#include "platform/logging/log.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace merovan::logging {

// The calling thread's number: 1 for the process's main thread, the others
// from 2 on in the order in which they first ask.
std::uint32_t thread_number();

// One finished record line, line feed included.
std::string format_record(std::chrono::system_clock::time_point time, Level level,
                          std::uint32_t thread, std::string_view target, std::string_view message);

} // namespace merovan::logging
