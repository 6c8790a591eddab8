#include "runtime/acquire/address.h"

#include <gtest/gtest.h>

#include "runtime/acquire/settings.h"

namespace svc::acquire {
namespace {

TEST(Address, OfARepositoryIsThatOfItsFolder) {
  for (const char* text : {"http://server/sv", "http://server/sv/", " http://server/sv// ",
                           "http://server/sv/sv-repository.json"})
    EXPECT_EQ(RepositoryAddress(text), "http://server/sv") << text;
  EXPECT_EQ(RepositoryAddress("HTTPS://[::1]:8443"), "HTTPS://[::1]:8443");
}

TEST(Address, IsHttpAndNothingElse) {
  for (const char* text : {"", "server/sv", "ftp://server/", "file:///etc", "http://", "http:///sv",
                           "http://server/a b", "http://server/?q", "http://server/#f"})
    EXPECT_THROW(RepositoryAddress(text), TError) << text;
}

TEST(Address, OfARepositoryIsPlainAndKeepsWhatOnlyEndsLikeTheManifest) {
  EXPECT_EQ(RepositoryAddress("http://server/sv-repository.json"), "http://server");
  EXPECT_EQ(RepositoryAddress("http://server/a-sv-repository.json"),
            "http://server/a-sv-repository.json");
  EXPECT_EQ(RepositoryAddress("http://server/!~\x80"), "http://server/!~\x80");
  for (const char* text : {"http://server/\x7F", "http://server/\x1F", "http://server/a\tb"})
    EXPECT_THROW(RepositoryAddress(text), TError) << text;
}

TEST(Address, ThatIsNoneIsShownWithoutItsPassword) {
  try {
    RepositoryAddress("ftp://me:secret@server/");
    FAIL();
  } catch (const TError& failure) {
    EXPECT_EQ(OutcomeOf(failure), EOutcome::kAddressUnusable);
    EXPECT_STREQ(failure.what(),
                 "\"ftp://server/\" is no repository's address; it looks like "
                 "https://server/folder");
  }
}

TEST(Address, OfAFileHoldsPlainCharactersOnly) {
  EXPECT_EQ(FileAddress("http://s", "files/a-b_c~d.xml"), "http://s/files/a-b_c~d.xml");
  EXPECT_EQ(FileAddress("http://s", "a b%c#d?e+ä"), "http://s/a%20b%25c%23d%3Fe%2B%C3%A4");
  EXPECT_EQ(FileAddress("http://s", "`az{@AZ[/09:-._~"), "http://s/%60az%7B%40AZ%5B/09%3A-._~");
}

TEST(Address, IsShownWithoutUserAndPassword) {
  EXPECT_EQ(ShownAddress("http://me:se@cret@server/a@b"), "http://server/a@b");
  EXPECT_EQ(ShownAddress("http://server/a@b"), "http://server/a@b");
  EXPECT_EQ(ShownAddress("server"), "server");
  EXPECT_EQ(ShownAddress("me:secret@server/a@b"), "server/a@b");
}

TEST(Address, TellsServersApart) {
  EXPECT_TRUE(IsSameServer("http://server/a", "HTTP://SERVER:80/b"));
  EXPECT_TRUE(IsSameServer("https://me:pw@server/a", "https://server:443/"));
  for (const char* other : {"https://server/a", "http://server:8080/a", "http://server.org/a",
                            "http://server@elsewhere/a", "http://elsewhere/http://server/a", ""})
    EXPECT_FALSE(IsSameServer("http://server/a", other)) << other;
}

TEST(Address, ThatProgramsReadInDifferentWaysLeadsToNoServer) {
  for (const char* odd :
       {"http://other?@server/a", "http://other#@server/a", "http://other\\@server/a",
        "http://other/@server/a", "http://server\\.other/", "http://server\\@other/a",
        "http://server\\/a", "http://server:80:80/a", "http://[::1]x/a", "http://ser ver/a",
        "http:///a", "//server/a", "http:/server/a", "xhttp://server/a", "http://server:80x/a",
        "http://server:x80/a"}) {
    EXPECT_FALSE(IsSameServer("http://server/a", odd)) << odd;
    EXPECT_FALSE(IsSameServer(odd, "http://server/a")) << odd;
  }
}

TEST(Address, OfAServerEndsBeforeWhatFollows) {
  for (const char* same :
       {"http://server", "http://server?q", "http://server#f", "http://server:80?q"})
    EXPECT_TRUE(IsSameServer("http://server/a", same)) << same;
  EXPECT_FALSE(IsSameServer("http://server/a", "http://me:se/cret@server"));
  EXPECT_TRUE(IsSameServer("http://[::1]:80/", "http://[::1]/"));
  EXPECT_FALSE(IsSameServer("http://[::1]:80/", "http://[::1]:81/"));
  EXPECT_FALSE(IsSameServer("http://[::1]:80/", "http://[::2]/"));
  EXPECT_FALSE(IsSameServer("http://server/", "http://server:00/"));
  for (const char* none : {"http://::1/", "http://[::1/", "http://::1]/", "http://:80/"})
    EXPECT_FALSE(IsSameServer(none, none)) << none;
}

TEST(Address, OfOneRepositoryHasOneKey) {
  for (const char* text :
       {"http://server/sv", "HTTP://server/sv", "http://SERVER/sv", "http://server:80/sv",
        "http://server:080/sv", "http://server:/sv", "http://server./sv", "http://server.:80/sv",
        "http://me:pw@server/sv", "http://server/%73v", "http://server/s%76", "http://%73erver/sv",
        "http://server/./sv", "http://server/a/../sv", "http://server/%2E%2e/sv"})
    EXPECT_EQ(RepositoryKey(text), "http://server/sv") << text;
  EXPECT_EQ(RepositoryKey("HTTPS://[::1]:443/a%2fb%c3%a4%7E"), "https://[::1]/a%2Fb%C3%A4~");
  EXPECT_EQ(RepositoryKey("https://server"), "https://server");
  EXPECT_EQ(RepositoryKey("http://server/%%373"), "http://server/%2573");
  EXPECT_EQ(RepositoryKey("http://server../"), "http://server../");
  EXPECT_EQ(RepositoryKey("http://server/%7"), "http://server/%257");
  EXPECT_EQ(RepositoryKey("http://server/%g1%1g"), "http://server/%25g1%251g");
  EXPECT_EQ(RepositoryKey("http://server:0/"), "http://server:0/");
  EXPECT_EQ(RepositoryKey("http://server:0081/"), "http://server:81/");
  EXPECT_EQ(RepositoryKey("http://server/../../a/b/../../sv"), "http://server/sv");
  EXPECT_EQ(RepositoryKey("http://server/a/.../..b/c."), "http://server/a/.../..b/c.");
  EXPECT_EQ(RepositoryKey("http://./sv"), "http://./sv");
  EXPECT_EQ(RepositoryKey("ftp://me:pw@Server./%73v"), "ftp://Server./%73v");
}

TEST(Address, OfDifferentRepositoriesHasDifferentKeys) {
  for (const char* text :
       {"https://server/sv", "http://server:81/sv", "http://server:443/sv", "http://server/SV",
        "http://server/sv/b", "http://server/sv%2F", "http://server.org/sv", "http://server../sv",
        "http://server/%2573v", "http://server:8080/sv", "http://server:800/sv", "http://server"})
    EXPECT_NE(RepositoryKey(text), "http://server/sv") << text;
}

}  // namespace
}  // namespace svc::acquire
