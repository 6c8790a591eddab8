#include "collect/redfish/redfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "base/error.h"
#include "tests/support/fake_transport.h"

namespace svc::collect {
namespace {

using acquire::ETransferEnd;
using acquire::TAnswer;
using acquire::TFakeTime;
using acquire::TFakeTransport;
using acquire::TWatch;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kOrigin = "https://bmc";
constexpr const char* kThing = "https://bmc/redfish/v1/Thing";
constexpr const char* kSessions = "/redfish/v1/SessionService/Sessions";

// A service in memory.
class TClientTest : public ::testing::Test {
 protected:
  TResource GetThing() {
    TClient client(transport, watch, kOrigin, limits);
    return client.Get("/redfish/v1/Thing");
  }
  std::vector<acquire::TRequest> Requests(const std::string& method) const {
    std::vector<acquire::TRequest> found = transport.Requests();
    std::erase_if(found, [&](const auto& request) { return request.method != method; });
    return found;
  }
  static bool Has(const acquire::TRequest& request, const std::string& header) {
    return std::ranges::count(request.headers, header) != 0;
  }

  TFakeTime time;
  TFakeTransport transport{time};
  bool isStopped = false;
  TWatch watch{[this] { return isStopped; }, seconds(600), time};
  TClientLimits limits;
};

TEST_F(TClientTest, GivesAResourceAndItsStatus) {
  transport.Script(kThing, {{.body = R"({"Name":"x"})"}});
  const TResource thing = GetThing();
  EXPECT_TRUE(thing) << thing.problem;
  EXPECT_EQ(thing.content["Name"], "x");
  EXPECT_EQ(thing.status, 200);
  EXPECT_EQ(transport.Requests().at(0).headers,
            (std::vector<std::string>{"Accept: application/json", "OData-Version: 4.0"}));
}

TEST_F(TClientTest, AsksABusyServiceAgainAfterThePauseThatItWantsWithinReason) {
  for (const auto& [asked, least, most] :
       {std::tuple{seconds(0), milliseconds(500), milliseconds(700)},
        std::tuple{seconds(7), milliseconds(7000), milliseconds(7200)},
        std::tuple{seconds(86400), milliseconds(30000), milliseconds(30200)}}) {
    TFakeTransport busy(time);
    busy.Script(kThing, {{.status = 503, .retryAfter = asked}, {.body = "{}"}});
    const TWatch patient([] { return false; }, seconds(600), time);
    TClient client(busy, patient, kOrigin, limits);
    EXPECT_TRUE(client.Get("/redfish/v1/Thing"));
    ASSERT_EQ(busy.Requests().size(), 2u);
    const auto pause = busy.Requests()[1].at - busy.Requests()[0].at;
    EXPECT_GE(pause, least);
    EXPECT_LE(pause, most);
  }
}

TEST_F(TClientTest, AsksAgainOnlyWhereThatMayHelpAndNotForever) {
  for (const int status : {408, 429, 502, 503, 504, 400, 401, 403, 404, 500, 501, 505}) {
    TFakeTransport server(time);
    server.Script(kThing, {{.status = status}});
    const TWatch patient([] { return false; }, seconds(600), time);
    TClient client(server, patient, kOrigin, limits);
    const TResource thing = client.Get("/redfish/v1/Thing");
    EXPECT_NE(thing.problem.find("status " + std::to_string(status)), std::string::npos);
    EXPECT_EQ(thing.status, status);
    const bool mayPass = status == 408 || status == 429 || (status >= 502 && status <= 504);
    EXPECT_EQ(server.Requests().size(), mayPass ? 3u : 1u) << status;
  }
}

TEST_F(TClientTest, LeavesOutWhatNeverAnswersAndGoesOn) {
  for (const auto& [end, count] :
       {std::pair{ETransferEnd::kTooSlow, 1u}, std::pair{ETransferEnd::kBroken, 3u},
        std::pair{ETransferEnd::kUnreachable, 3u}, std::pair{ETransferEnd::kNotTrusted, 1u}}) {
    TFakeTransport server(time);
    server.Script(kThing, {{.status = 0, .end = end}});
    server.Script("https://bmc/next", {{.body = "{}"}});
    const TWatch patient([] { return false; }, seconds(600), time);
    TClient client(server, patient, kOrigin, limits);
    EXPECT_FALSE(client.Get("/redfish/v1/Thing"));
    EXPECT_EQ(server.Requests().size(), count);
    EXPECT_TRUE(client.Get("/next"));
    EXPECT_EQ(client.Exhausted(), "");
  }
}

// What breaks off has said how it would answer, which counts for nothing.
TEST_F(TClientTest, HasNoStatusOfAnAnswerThatDidNotArrive) {
  for (const int status : {200, 401, 403}) {
    transport.Script(kThing, {{.status = status, .body = "{}", .end = ETransferEnd::kBroken}});
    const TResource thing = GetThing();
    EXPECT_EQ(thing.status, 0);
    EXPECT_FALSE(thing.IsRefused());
    EXPECT_NE(thing.problem, "");
    EXPECT_EQ(thing.problem.find("status"), std::string::npos) << thing.problem;
    EXPECT_TRUE(thing.content.is_null());
  }
}

TEST_F(TClientTest, WaitsTwiceAsLongBeforeEachAttemptAsBeforeTheLast) {
  limits.attempts = 4;
  transport.Script(kThing, {{.status = 503}});
  const TResource thing = GetThing();
  EXPECT_EQ(thing.problem, std::string(kThing) + ": the server answered with status 503");
  const auto& asked = transport.Requests();
  ASSERT_EQ(asked.size(), 4U);
  for (const auto& [attempt, least] : {std::pair{1, 500}, std::pair{2, 1000}, std::pair{3, 2000}}) {
    const auto pause = asked[attempt].at - asked[attempt - 1].at;
    EXPECT_GE(pause, milliseconds(least)) << attempt;
    EXPECT_LE(pause, milliseconds(least + 200)) << attempt;
  }
}

TEST_F(TClientTest, SaysWhyAResourceIsNotToBeHad) {
  const auto problemOf = [&](const TAnswer& answer) {
    transport.Script(kThing, {answer});
    const TResource thing = GetThing();
    EXPECT_TRUE(thing.problem.starts_with("https://bmc/redfish/v1/Thing: ")) << thing.problem;
    return thing.problem.substr(thing.problem.find(": ") + 2);
  };
  EXPECT_EQ(problemOf({.status = 401}),
            "the server answered with status 401; check user and password");
  EXPECT_EQ(problemOf({.status = 403}),
            "the server answered with status 403; the user may not read it");
  for (const int status : {202, 299, 400, 402, 404, 500}) {
    EXPECT_EQ(problemOf({.status = status}),
              "the server answered with status " + std::to_string(status));
  }
  for (const int status : {300, 304, 399}) {
    EXPECT_EQ(problemOf({.status = status, .redirect = "https://other/x"}),
              "the server sends on in a way that is not followed: to https://other/x");
  }
  EXPECT_EQ(problemOf({.body = "[1]"}), "it is no JSON object");
  EXPECT_EQ(problemOf({.body = "{"}), "the answer is no JSON");
  EXPECT_EQ(problemOf({.body = "\xFF"}), "the answer is no JSON");
}

TEST_F(TClientTest, FollowsFiveRedirectsWithinTheServerAndNoMore) {
  const auto place = [](int number) { return "https://bmc/" + std::to_string(number); };
  for (const int redirects : {5, 6}) {
    TFakeTransport server(time);
    for (int number = 0; number < redirects; ++number)
      server.Script(place(number), {{.status = 302, .redirect = place(number + 1)}});
    server.Script(place(redirects), {{.body = R"({"a":1})"}});
    const TWatch patient([] { return false; }, seconds(600), time);
    TClient client(server, patient, kOrigin, limits);
    const TResource found = client.Get("/0");
    EXPECT_EQ(server.Requests().size(), 6U);
    EXPECT_EQ(
        found.problem,
        redirects == 5
            ? ""
            : "https://bmc/0: the server sends on in a way that is not followed: to " + place(6));
  }
}

TEST_F(TClientTest, FollowsEachStatusThatSendsOnButNeverAwayOrBack) {
  const std::string to = ": the server sends on in a way that is not followed: to ";
  transport.Script("https://bmc/next", {{.body = "{}"}});
  for (const int status : {300, 301, 302, 307, 308, 399}) {
    transport.Script(kThing, {{.status = status, .redirect = "https://bmc/next"}});
    EXPECT_EQ(GetThing().problem, "") << status;
  }
  for (const int status : {299, 400}) {
    transport.Script(kThing, {{.status = status, .redirect = "https://bmc/next"}});
    EXPECT_EQ(GetThing().status, status);
  }
  for (const char* away :
       {"https://other/next", "http://bmc/next", "https://bmc:444/next", kThing}) {
    const std::size_t asked = transport.Requests().size();
    transport.Script(kThing, {{.status = 302, .redirect = away}});
    EXPECT_EQ(GetThing().problem, kThing + to + away);
    EXPECT_EQ(transport.Requests().size(), asked + 1) << away;
  }
  transport.Script("https://bmc/next", {{.status = 302, .redirect = kThing}});
  transport.Script(kThing, {{.status = 302, .redirect = "https://bmc/next"}});
  EXPECT_EQ(GetThing().problem, kThing + to + kThing) << "it would go round and round";
}

TEST_F(TClientTest, WritesWhatStandsInNoAddressAsItsBytesAndAsksForNoPartOfAResource) {
  TClient client(transport, watch, kOrigin, limits);
  client.Get("/a b\"<>\\^`{|}\x7F\xC3\xA9!~%20[x]");
  EXPECT_EQ(transport.Requests().at(0).url,
            "https://bmc/a%20b%22%3C%3E%5C%5E%60%7B%7C%7D%7F%C3%A9!~%20[x]");
  client.Get("https://bmc/in/full");
  EXPECT_EQ(transport.Requests().at(1).url, "https://bmc/in/full");
  for (const char* place : {"/a#/Fans/0", "//bmc/a", "a", "https://other/a", "http://bmc/a"}) {
    const TResource thing = client.Get(place);
    EXPECT_EQ(thing.problem,
              std::string("https://bmc: names a place that is not its own: ") + place);
    EXPECT_EQ(thing.status, 0);
    EXPECT_TRUE(thing.content.is_null());
  }
  EXPECT_EQ(transport.Requests().size(), 2U);
}

TEST_F(TClientTest, EndsWhenTheTimeForOneServerIsOver) {
  TAnswer slow{.body = R"({"a":12345})", .piece = 1, .pause = seconds(100)};
  transport.Script(kThing, {slow});
  TClient client(transport, watch, kOrigin, limits);
  EXPECT_FALSE(client.Get("/redfish/v1/Thing"));
  EXPECT_EQ(client.Exhausted(), "the time for one server is over");
  const TResource other = client.Get("/redfish/v1/Other");
  EXPECT_EQ(other.problem, client.Exhausted());
  EXPECT_EQ(other.status, 0);
  EXPECT_TRUE(other.content.is_null());
  EXPECT_EQ(transport.Requests().size(), 1u);
}

TEST_F(TClientTest, StopsAtOnceWhenItIsToldTo) {
  isStopped = true;
  EXPECT_THROW(GetThing(), TError);
}

TEST_F(TClientTest, TakesNoMoreBytesThanItsBounds) {
  limits.resource = 10;
  limits.total = 15;
  TClient client(transport, watch, kOrigin, limits);
  transport.Script("https://bmc/ten", {{.body = R"({"a": 123})"}});
  transport.Script("https://bmc/eleven", {{.body = R"({"a": 1234})"}});
  transport.Script("https://bmc/told", {{.body = "{}", .length = 11}});
  EXPECT_TRUE(client.Get("/ten"));
  EXPECT_EQ(client.Get("/eleven").problem, "https://bmc/eleven: the answer has more than 5 bytes");
  EXPECT_EQ(client.Get("/told").problem, "https://bmc/told: the answer has more than 5 bytes");
  EXPECT_EQ(client.Exhausted(), "");
  transport.Script("https://bmc/five", {{.body = "{   }"}});
  EXPECT_TRUE(client.Get("/five"));
  EXPECT_EQ(client.Exhausted(), "it sent 15 bytes");
}

TEST_F(TClientTest, MakesNoMoreRequestsThanItsBound) {
  limits.requests = 2;
  transport.Script(kThing, {{.body = "{}"}});
  TClient client(transport, watch, kOrigin, limits);
  EXPECT_TRUE(client.Get("/redfish/v1/Thing"));
  EXPECT_TRUE(client.Get("/redfish/v1/Thing"));
  const TResource third = client.Get("/redfish/v1/Thing");
  EXPECT_EQ(third.problem, "2 requests were made");
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(client.Exhausted(), third.problem);
  EXPECT_EQ(transport.Requests().size(), 2u);
}

TEST_F(TClientTest, NestsAsDeepAsItsBound) {
  for (const auto& [depth, isTaken] : {std::pair{63, true}, std::pair{64, false}}) {
    const std::string body = R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    transport.Script(kThing, {{.body = body}});
    EXPECT_EQ(static_cast<bool>(GetThing()), isTaken) << depth;
  }
}

TEST_F(TClientTest, TakesNoMoreValuesThanItsBoundInAllAnswers) {
  for (const auto& [bound, isTaken] : {std::pair{8u, true}, std::pair{7u, false}}) {
    limits.values = bound;
    // The beginning and the end of an object count as well, and so does a name.
    transport.Script(kThing, {{.body = R"({"a":7})"}});
    transport.Script("https://bmc/next", {{.body = R"({"a":7})"}});
    TClient client(transport, watch, kOrigin, limits);
    EXPECT_TRUE(client.Get("/redfish/v1/Thing"));
    const TResource next = client.Get("/next");
    EXPECT_EQ(static_cast<bool>(next), isTaken) << next.problem;
    EXPECT_EQ(client.Exhausted(), isTaken ? "" : "it sent more than 7 values");
  }
}

TEST_F(TClientTest, AsksForNoPlaceThatIsLongerThanAnyServersAndShowsItsBegin) {
  TClient client(transport, watch, kOrigin, limits);
  const std::string longest = '/' + std::string(2047, 'a');
  EXPECT_EQ(client.Get(longest).status, 404);
  EXPECT_EQ(client.Get(longest + 'a').problem,
            "https://bmc: names a place that is not its own: " + longest.substr(0, 200));
  EXPECT_EQ(transport.Requests().size(), 1u);
}

TEST_F(TClientTest, LooksNoDeeperIntoTheAnswerOfASessionThanIntoOthers) {
  for (const auto& [depth, isClosed] : {std::pair{62, true}, std::pair{63, false}}) {
    TFakeTransport server(time);
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    server.Script(std::string(kOrigin) + kSessions,
                  {{.status = 201,
                    .body = R"({"@odata.id":"/s/2","a":[)" + deep + "]}",
                    .sessionToken = "t2"}});
    { TClient(server, watch, kOrigin, limits).LogIn(kSessions, "root", "secret"); }
    EXPECT_EQ(server.Requests().size(), isClosed ? 2u : 1u) << depth;
  }
}

TEST_F(TClientTest, ClosesItsSessionAlsoWhenItWasStopped) {
  transport.Script(std::string(kOrigin) + kSessions,
                   {{.status = 201, .redirect = "https://bmc/sessions/1", .sessionToken = "t1"}});
  {
    TClient client(transport, watch, kOrigin, limits);
    client.LogIn(kSessions, "root", "secret");
    isStopped = true;
    EXPECT_THROW(client.Get("/redfish/v1/Thing"), TError);
  }
  ASSERT_EQ(Requests("POST").size(), 1u);
  EXPECT_EQ(Requests("POST")[0].body, R"({"Password":"secret","UserName":"root"})");
  EXPECT_EQ(Requests("POST")[0].headers,
            (std::vector<std::string>{"Accept: application/json", "OData-Version: 4.0",
                                      "Content-Type: application/json"}));
  ASSERT_EQ(Requests("DELETE").size(), 1u);
  EXPECT_EQ(Requests("DELETE")[0].url, "https://bmc/sessions/1");
  EXPECT_EQ(Requests("DELETE")[0].headers,
            (std::vector<std::string>{"Accept: application/json", "OData-Version: 4.0",
                                      "X-Auth-Token: t1"}));
}

TEST_F(TClientTest, WaitsForTheEndOfItsSessionFiveSecondsAtMost) {
  transport.Script(std::string(kOrigin) + kSessions,
                   {{.status = 201, .redirect = "https://bmc/sessions/1", .sessionToken = "t1"}});
  // Each piece of the answer, which has no end in that time, comes after a tenth of a second.
  transport.Script("https://bmc/sessions/1",
                   {{.body = std::string(1000, ' '), .piece = 1, .pause = milliseconds(100)}});
  {
    TClient client(transport, watch, kOrigin, limits);
    client.LogIn(kSessions, "root", "secret");
  }
  const auto waited = time.Now() - Requests("DELETE").at(0).at;
  EXPECT_EQ(waited, seconds(5));
  EXPECT_EQ(transport.UnderWay(), 0U);
}

TEST_F(TClientTest, ClosesNoSessionThatLiesElsewhereOrThatItHasNoPlaceOf) {
  for (const TAnswer& answer :
       {TAnswer{.status = 201, .body = "{}", .redirect = "https://other/s/1", .sessionToken = "t"},
        TAnswer{.status = 201, .body = R"({"@odata.id":7})", .sessionToken = "t"},
        TAnswer{.status = 201, .body = "{}", .sessionToken = "t"},
        TAnswer{.status = 201, .body = "[]", .sessionToken = "t"}}) {
    TFakeTransport server(time);
    server.Script(std::string(kOrigin) + kSessions, {answer});
    server.Script(kThing, {{.body = "{}"}});
    {
      TClient client(server, watch, kOrigin, limits);
      client.LogIn(kSessions, "root", "secret");
      EXPECT_TRUE(client.Get("/redfish/v1/Thing"));
    }
    ASSERT_EQ(server.Requests().size(), 2U);
    EXPECT_TRUE(Has(server.Requests()[1], "X-Auth-Token: t"));
  }
}

TEST_F(TClientTest, NamesTheUserItselfWhereTheServiceHasNoSessions) {
  transport.Script(kThing, {{.body = "{}"}});
  for (const char* sessions : {"", "https://other/sessions"}) {
    TClient client(transport, watch, kOrigin, limits);
    client.LogIn(sessions, "user", "pass word");
    EXPECT_TRUE(client.Get("/redfish/v1/Thing"));
    EXPECT_TRUE(Has(transport.Requests().back(), "Authorization: Basic dXNlcjpwYXNzIHdvcmQ="));
  }
  EXPECT_TRUE(Requests("POST").empty());
}

TEST_F(TClientTest, FindsItsSessionInTheAnswerWhereNoHeaderNamesIt) {
  transport.Script(std::string(kOrigin) + kSessions,
                   {{.status = 201, .body = R"({"@odata.id":"/s/2"})", .sessionToken = "t2"}});
  { TClient(transport, watch, kOrigin, limits).LogIn(kSessions, "root", "secret"); }
  ASSERT_EQ(Requests("DELETE").size(), 1u);
  EXPECT_EQ(Requests("DELETE")[0].url, "https://bmc/s/2");
}

TEST_F(TClientTest, NamesTheUserItselfWhereNoSessionComesAbout) {
  const std::string basic = "Authorization: Basic cm9vdDpzZWNyZXQ=";
  for (const TAnswer& answer :
       {TAnswer{.status = 404}, TAnswer{.status = 503}, TAnswer{.status = 201, .body = "{}"},
        TAnswer{.status = 0, .end = ETransferEnd::kBroken},
        TAnswer{.status = 401, .end = ETransferEnd::kBroken}}) {
    TFakeTransport server(time);
    server.Script(std::string(kOrigin) + kSessions, {answer});
    server.Script(kThing, {{.body = "{}"}});
    TClient client(server, watch, kOrigin, limits);
    client.LogIn(kSessions, "root", "secret");
    EXPECT_TRUE(client.Get("/redfish/v1/Thing"));
    ASSERT_EQ(server.Requests().size(), 2u) << answer.status;
    EXPECT_FALSE(Has(server.Requests()[0], basic));
    EXPECT_TRUE(Has(server.Requests()[1], basic));
  }
}

TEST_F(TClientTest, SaysNothingOfItsPasswordWhereItIsRefused) {
  for (const int status : {401, 403}) {
    transport.Script(std::string(kOrigin) + kSessions, {{.status = status}});
    TClient client(transport, watch, kOrigin, limits);
    try {
      client.LogIn(kSessions, "root", "secret");
      ADD_FAILURE() << "nothing was thrown";
    } catch (const TError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find("status " + std::to_string(status)), std::string::npos) << text;
      EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
  }
}

TEST_F(TClientTest, SendsAPasswordThatIsNoTextAllTheSame) {
  transport.Script(kThing, {{.body = "{}"}});
  TClient client(transport, watch, kOrigin, limits);
  client.LogIn(kSessions, "root", "\xFF");
  EXPECT_TRUE(client.Get("/redfish/v1/Thing"));
  ASSERT_EQ(transport.Requests().size(), 1u);
  EXPECT_TRUE(Has(transport.Requests()[0], "Authorization: Basic cm9vdDr/"));
}

TEST(ServiceOrigin, IsSchemeHostAndPortInSmallLetters) {
  for (const auto& [url, origin] : std::initializer_list<std::pair<const char*, const char*>>{
           {"https://bmc", "https://bmc"},
           {"HTTPS://BMC.Example.com", "https://bmc.example.com"},
           {"https://bmc/", "https://bmc"},
           {"https://bmc/redfish", "https://bmc"},
           {"https://bmc:8443/redfish/v1//", "https://bmc:8443"},
           {"https://10.0.0.1/redfish/v1", "https://10.0.0.1"},
           {"https://[fe80::1]:443", "https://[fe80::1]:443"},
           {"http://localhost", "http://localhost"},
           {"http://LOCALHOST:8000/", "http://localhost:8000"},
           {"http://127.0.0.1:8000", "http://127.0.0.1:8000"},
           {"http://127.1.2.3", "http://127.1.2.3"},
           {"http://[::1]", "http://[::1]"},
           {"http://[::1]:8000", "http://[::1]:8000"}}) {
    EXPECT_EQ(ServiceOrigin(url), origin);
  }
}

TEST(ServiceOrigin, IsRefusedWithTheReasonWhereSecretsWouldShowOrTheAddressIsNoServers) {
  const auto causeOf = [](const std::string& url, const std::string& shown) {
    try {
      return "taken as " + ServiceOrigin(url);
    } catch (const TError& error) {
      EXPECT_EQ(error.Kind(), EErrorKind::kUsage) << url;
      const std::string text = error.what();
      const std::string begin = "--redfish " + shown + ": ";
      const std::string end = "; it looks like https://bmc.example.com";
      EXPECT_TRUE(text.starts_with(begin) && text.ends_with(end)) << text;
      return text.substr(begin.size(), text.size() - begin.size() - end.size());
    }
  };
  for (const char* url : {"bmc.example.com", "ftp://bmc", "https://", "http://", "https:///redfish",
                          "https://a b", "https://a\"b", "https://host?x", "https://host#x"})
    EXPECT_EQ(causeOf(url, url), "is no address of a server") << url;
  for (const char* url :
       {"https://bmc/cgi-bin", "https://bmc/redfish/v2", "https://bmc/redfish/v1/x"})
    EXPECT_EQ(causeOf(url, url), "has a path behind the server's name") << url;
  for (const char* url :
       {"http://bmc", "http://bmc:127", "http://127.0.0.1.example.com", "http://127",
        "http://128.0.0.1", "http://1127.0.0.1", "http://[::2]", "http://localhost.example.com"}) {
    EXPECT_EQ(causeOf(url, url), "without TLS everybody on the way reads along and may answer")
        << url;
  }
  EXPECT_EQ(causeOf("ftp://root:pw@bmc", "ftp://bmc"), "is no address of a server");
  EXPECT_EQ(causeOf("https://root:pw@bmc", "https://bmc"),
            "others can read a user or a password there; give --user and --password-file");
}

}  // namespace
}  // namespace svc::collect
