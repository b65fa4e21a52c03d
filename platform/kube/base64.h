#pragma once
// Base64 as the kubeconfig and the ExecCredential use it: the standard alphabet
// with padding; line breaks inside the text are skipped.

#include "platform/base/result.h"

#include <string>
#include <string_view>

namespace merovan::kube {

// Decodes standard base64; an invalid character, a bad length or bad padding is
// an error that names the offset of the first offending input byte.
Result<std::string> base64_decode(std::string_view text);
// Encodes bytes as standard base64 with padding.
std::string base64_encode(std::string_view bytes);

} // namespace merovan::kube
