#pragma once
// What a log tab draws from: the line store and the search service of its
// running stream, shared with the stream's line worker.

#include "kube_svc/log_store.h"
#include "kube_svc/search_svc.h"

#include <memory>

namespace merovan {

struct LogSource {
    std::shared_ptr<LogStore> store;
    std::shared_ptr<SearchSvc> search_svc;
};

} // namespace merovan
