#include "kube_svc/lists/kube_client.h"

namespace merovan {

boost::asio::awaitable<Result<kube::Client>> get_kube_client(std::string context) {
    co_return kube::Client::for_context(context);
}

} // namespace merovan
