#include "core/mcp/http_request_reader.h"

#include <algorithm>
#include <utility>

namespace tocka::mcp {

HTTPRequestReader::HTTPRequestReader(std::size_t maxHeaderBytes, std::size_t maxBodyBytes)
    : maxHeaderBytes_(maxHeaderBytes), maxBodyBytes_(maxBodyBytes) {}

HTTPParseResult HTTPRequestReader::append(std::string_view bytes) {
    buffer_.append(bytes);
    const std::string_view data = buffer_;
    const std::string_view terminator = HTTPRequestParser::terminator;

    if (!headEnd_) {
        // A terminator starting after maxHeaderBytes means a head that is too long, the same
        // refusal as no terminator at all, so the search never looks further than that.
        const std::size_t lastStart = maxHeaderBytes_;
        const std::size_t window = std::min(data.size(), lastStart + terminator.size());
        const auto found = data.substr(0, window).find(terminator, searchedUpTo_);
        if (found == std::string_view::npos) {
            // Starts up to `window - 4` are examined; a later byte may complete one after that.
            if (window >= terminator.size()) searchedUpTo_ = std::max(searchedUpTo_, window - terminator.size() + 1);
            if (!HTTPRequestParser::terminatorStillPossible(data, maxHeaderBytes_))
                return HTTPParseInvalid{HTTPResponse::text(431, "Headers too large")};
            return HTTPParseNeedMore{};
        }
        headEnd_ = found;
        head_ = HTTPRequestParser::parseHead(data.substr(0, found), maxBodyBytes_);
    }

    if (const auto* response = std::get_if<HTTPResponse>(&*head_)) return HTTPParseInvalid{*response};
    const auto& head = std::get<HTTPRequestParser::Head>(*head_);
    const std::size_t bodyStart = *headEnd_ + terminator.size();
    if (data.size() - bodyStart < head.contentLength) return HTTPParseNeedMore{};
    HTTPRequest request = head.request;
    request.body = std::string(data.substr(bodyStart, head.contentLength));
    return HTTPParseComplete{std::move(request)};
}

} // namespace tocka::mcp
