#pragma once

#include "device/Transport.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace orvento::test {

// A device that answers from a script: each request is recorded and gets the next canned
// result. An empty script answers as an unreachable device. A hook may run just before the
// answer (to inject a fault after the request has left, for example).
class ScriptedTransport final : public Transport {
public:
    std::vector<HttpRequest> Requests;
    std::deque<HttpResult> Replies;
    std::function<void(const HttpRequest&)> BeforeAnswer;

    // A 200 reply with this JSON text.
    static HttpResult Json(std::string body, std::string contentType = "application/json; charset=utf-8")
    {
        HttpResult result;
        result.Result = HttpResult::Outcome::Replied;
        result.HttpVersion = "HTTP/1.1";
        result.StatusCode = 200;
        result.ReasonPhrase = "OK";
        result.ContentType = std::move(contentType);
        result.Body = std::move(body);
        return result;
    }

    ScriptedTransport& Then(HttpResult result)
    {
        Replies.push_back(std::move(result));
        return *this;
    }
    ScriptedTransport& ThenJson(std::string body) { return Then(Json(std::move(body))); }

    HttpResult Post(const HttpRequest& request) override
    {
        Requests.push_back(request);
        if (BeforeAnswer)
            BeforeAnswer(request);
        if (Replies.empty()) {
            HttpResult unreachable;
            unreachable.ErrorText = "The scripted device has no answer left";
            return unreachable;
        }
        HttpResult next = std::move(Replies.front());
        Replies.pop_front();
        return next;
    }
};

} // namespace orvento::test
