#pragma once
// What a log tab draws from: the line store and the search service of its
// running stream, shared with the stream's line worker.

#include "kube_svc/search/search_svc.h"
#include "kube_svc/store/log_store.h"

#include <memory>

namespace merovan {

struct LogSource {
    std::shared_ptr<LogStore> store;
    std::shared_ptr<SearchSvc> search_svc;
};

} // namespace merovan
