// What a server says before the content: lines of headers, and places that it sends to. Before any
// signature is looked at, whoever sits on the way can write them.
#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "base/shown_text.h"
#include "runtime/acquire/address.h"
#include "runtime/acquire/settings.h"
#include "runtime/acquire/transport.h"
#include "tests/fuzz/fuzz_support.h"

using namespace svc::fuzz;
using namespace svc::acquire;

namespace {

constexpr const char* kAsked = "http://me:secret@server:8080/sv/files/one.xml";

// The host and the port that a request for the address would go to; empty where there would be
// none.
std::string ServerAskedFor(const std::string& address) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return "";
  std::string server;
  for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    curl_url_get(url.get(), part, &text, CURLU_DEFAULT_PORT);
    server += std::string(text != nullptr ? text : "") + " ";
    curl_free(text);
  }
  std::ranges::transform(server, server.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
  });
  return server;
}

void CheckShown(const std::string& text) {
  const std::string shown = svc::ShownLine(text);
  Require(shown.size() <= svc::kLongestShownLine, "a shown line has an end");
  for (std::string_view rest = shown; !rest.empty();) {
    const svc::TCodePoint character = svc::FirstCodePoint(rest);
    Require(character.valid && svc::MayBeShown(character.value), "a shown line commands nothing");
    rest.remove_prefix(character.size);
  }
}

void CheckKey(const std::string& address) {
  try {
    const std::string key = RepositoryKey(RepositoryAddress(address));
    Require(RepositoryKey(key) == key, "a key is its own key");
  } catch (const svc::TError&) {
    // No repository's address.
  }
}

void CheckRedirect(const std::string& location) {
  // The library takes texts up to a NUL; a header holds none.
  if (location.find('\0') != std::string::npos) return;
  const std::string address = AbsoluteAddress(kAsked, location);
  if (IsSameServer(address, kAsked)) {
    const std::string server = ServerAskedFor(address);
    Require(server.empty() || server == ServerAskedFor(kAsked),
            "a redirect that is followed leads to the same server");
  }
  CheckShown(ShownAddress(address));
  CheckKey(address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = AsText(data, size);
  TResponse response;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    ReadHeaderLine(text.substr(0, end), response);
    CheckRedirect(response.redirect);
    CheckShown(response.etag);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return 0;
}
