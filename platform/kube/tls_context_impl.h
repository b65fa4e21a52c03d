#pragma once
// The definition behind TlsContext, for the transport's .cpp files only.

#include "platform/kube/transport.h"

#include <boost/asio/ssl/context.hpp>

namespace merovan::kube {

class TlsContext {
public:
    TlsContext(boost::asio::ssl::context context, bool insecure)
        : context_(std::move(context)), insecure_(insecure) {}

    // SSL_CTX is safe to share between connections on several threads.
    boost::asio::ssl::context& context() const { return context_; }
    bool insecure() const { return insecure_; }

private:
    mutable boost::asio::ssl::context context_;
    bool insecure_;
};

} // namespace merovan::kube
