// Where a login may be remembered and filled in, and what a submitted login leads to.
#include "base/build_profile.h"
#include "login/login_form_place.h"
#include "login/login_offer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// A place is allowed only when three things agree: the page is top level, its address belongs to a
// portal site, and the origin the script reports is the page's own. Each refused row breaks at
// least one of them.
TEST(LoginFormPlace, OnlyThePortalsOwnTopLevelPageOfItsRealOrigin) {
    BuildProfile p;
    p.portalUrl = "https://portal.example/micro";
    p.loginPortalUrl = "http://login.example:8080/in";
    // A bare host without a scheme; the table accepts it over https.
    p.portalHost = "www.portal.example";
    p.contentServerHost = "content.example";
    // The content server is set in the profile too, so its row shows that being a known host is
    // not enough for a login to be remembered.
    const TrustedHosts hosts = PortalHostsOf(p);
    const std::vector<std::string> portals = {p.portalUrl, p.loginPortalUrl};
    struct Case {
        const char* address;
        const char* reported;
        bool topLevel;
        const char* origin; // "" when refused
    };
    const Case cases[] = {
        {"https://portal.example/micro/login", "https://portal.example", true, "https://portal.example"},
        {"https://PORTAL.example:443/x", "https://portal.example", true, "https://portal.example"},
        {"http://login.example:8080/in", "http://login.example:8080", true, "http://login.example:8080"},
        {"https://www.portal.example/", "https://www.portal.example", true, "https://www.portal.example"},
        // an http page where the portal is an https site
        {"http://portal.example/micro", "http://portal.example", true, ""},
        // a frame
        {"https://portal.example/micro", "https://portal.example", false, ""},
        // the script names another origin than the page has
        {"https://portal.example/micro", "https://other.example", true, ""},
        {"https://portal.example/micro", "https://portal.example:444", true, ""},
        // trusted for the game, but not the portal's
        {"http://content.example/login", "http://content.example", true, ""},
        {"https://elsewhere.example/", "https://elsewhere.example", true, ""},
        {"file:///tmp/login.html", "null", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const LoginFormPlace place =
            DecideLoginFormPlace(hosts, portals, {c.address, c.reported, c.topLevel});
        // An empty expected origin means refusal, so its first character decides what allowed must
        // be.
        EXPECT_EQ(place.allowed, *c.origin != '\0') << place.why;
        EXPECT_EQ(place.origin, c.origin);
        // A reason is given exactly when the place is refused.
        EXPECT_EQ(place.why.empty(), place.allowed);
    }
}

// The account name is looked up first, then the password: ada with the stored password is marked
// used, ada with another one is offered an update, and the unknown bob is offered to be
// remembered.
TEST(LoginOffer, WhatASubmittedLoginLeadsTo) {
    const std::vector<RememberedAccount> remembered = {{"ada", "secret"}};
    struct Case {
        RememberedAccount submitted;
        bool never;
        // Holds account names, so declining bob silences bob but leaves carol's offer alone. The
        // never flag silences new accounts and changed passwords alike.
        std::set<std::string> declined;
        LoginOffer offer;
    };
    const Case cases[] = {
        {{"bob", "pw"}, false, {}, LoginOffer::kOfferRemember},
        {{"ada", "secret"}, false, {}, LoginOffer::kMarkUsed},
        {{"ada", "changed"}, false, {}, LoginOffer::kOfferUpdate},
        {{"bob", "pw"}, true, {}, LoginOffer::kNothing},
        {{"ada", "changed"}, true, {}, LoginOffer::kNothing},
        {{"bob", "pw"}, false, {"bob"}, LoginOffer::kNothing},
        {{"ada", "changed"}, false, {"ada"}, LoginOffer::kNothing},
        {{"carol", "pw"}, false, {"bob"}, LoginOffer::kOfferRemember},
        {{"", "pw"}, false, {}, LoginOffer::kNothing},
        {{"bob", ""}, false, {}, LoginOffer::kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.submitted.account + "/" + c.submitted.password);
        EXPECT_EQ(DecideLoginOffer(remembered, c.submitted, c.never, c.declined), c.offer);
    }
}

TEST(NeverRememberSites, KeptInTheSettingsFileForTheNextRun) {
    test::TempDir dir;
    const std::string path = dir.File("config/quorvane/remembered-logins.ini");
    NeverRememberSites first(path);
    EXPECT_FALSE(first.Contains("https://portal.example"));
    EXPECT_TRUE(first.Add("https://portal.example"));
    // A new object on the same path stands for the next run: it has to find the site in the file,
    // not in the memory of first.
    EXPECT_TRUE(NeverRememberSites(path).Contains("https://portal.example"));
    EXPECT_FALSE(NeverRememberSites(path).Contains("https://other.example"));
    // The scheme is part of the key, so the http site is a different one.
    EXPECT_FALSE(NeverRememberSites(path).Contains("http://portal.example"));
}

} // namespace
} // namespace quorvane
