/*
 * Builds the TLS client context that connections share. It requires TLS 1.2 or later, sets
 * verification, picks trust anchors from a configured CA bundle or the system defaults, optionally
 * loads a client certificate and key, and offers http/1.1 by ALPN. add_ca_bundle reads PEM
 * certificates one by one into the store. openssl_error turns OpenSSL's queued error into text and
 * empties the queue, so later checks see no stale entries.
 */
#include "platform/kube/tls_context_impl.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace merovan::kube {

namespace {

namespace ssl = boost::asio::ssl;

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};

std::string openssl_error() {
    // Takes the oldest queued error for the message, then clears the rest of the queue.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "unknown error";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Adds every certificate of a PEM bundle to the context's trust store.
Result<void> add_ca_bundle(SSL_CTX* ctx, const std::string& pem) {
    // The memory BIO reads pem in place, and pem outlives it within this call.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return fail("unable to load root certificates: out of memory");
    }
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    // Duplicates count as added, so a bundle made only of repeats still succeeds.
    int added = 0;
    while (true) {
        std::unique_ptr<X509, X509Free> cert(
            PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!cert) {
            break;
        }
        if (X509_STORE_add_cert(store, cert.get()) != 1) {
            // The same certificate twice is harmless.
            const unsigned long err = ERR_peek_last_error();
            if (ERR_GET_REASON(err) != X509_R_CERT_ALREADY_IN_HASH_TABLE) {
                return fail("unable to load root certificates: " + openssl_error());
            }
            ERR_clear_error();
        }
        ++added;
    }
    ERR_clear_error(); // the end of the bundle reads as an error
    // Input with no readable certificate, such as DER bytes or plain text, fails here.
    if (added == 0) {
        return fail("unable to load root certificates: unable to parse bytes as PEM block");
    }
    return {};
}

} // namespace

Result<std::shared_ptr<const TlsContext>> make_tls_context(const TlsConfig& config,
                                                           const ClientCertificate* client) {
    ssl::context ctx(ssl::context::tls_client);
    SSL_CTX* native = ctx.native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    ctx.set_options(ssl::context::default_workarounds | ssl::context::no_compression);
    if (config.insecure) {
        // With verification off, no trust anchors are loaded at all.
        ctx.set_verify_mode(ssl::verify_none);
    } else {
        ctx.set_verify_mode(ssl::verify_peer);
        // A CA that the kubeconfig names is the only trust anchor: a
        // certificate from any other CA, system-trusted or not, is refused.
        // Without one the system roots are the anchors.
        if (!config.ca_pem.empty()) {
            if (auto added = add_ca_bundle(native, config.ca_pem); !added) {
                return added.error();
            }
        } else {
            boost::system::error_code ec;
            // The error is ignored. Without system roots, each handshake's verification fails
            // instead.
            ctx.set_default_verify_paths(ec); // no system roots is not fatal
        }
    }
    if (client != nullptr) {
        boost::system::error_code ec;
        ctx.use_certificate_chain(boost::asio::buffer(client->cert_pem), ec);
        if (ec) {
            return fail("tls: failed to load the client certificate: " + ec.message());
        }
        ctx.use_private_key(boost::asio::buffer(client->key_pem), ssl::context::pem, ec);
        if (ec) {
            return fail("tls: failed to load the client key: " + ec.message());
        }
        // Both pieces loaded, but they must also form a pair, or the handshake could not sign.
        if (SSL_CTX_check_private_key(native) != 1) {
            ERR_clear_error();
            return fail("tls: private key does not match public key");
        }
    }
    // ALPN wire format: a length byte, then the protocol name; here one 8-byte entry.
    static constexpr unsigned char ALPN[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(native, ALPN, sizeof ALPN);
    // Converted to a pointer to const, so every holder shares one context and none can change it.
    return std::shared_ptr<const TlsContext>(
        std::make_shared<TlsContext>(std::move(ctx), config.insecure));
}

} // namespace merovan::kube
