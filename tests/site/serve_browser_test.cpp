// Two sites served by "./kivoforge serve" and opened side by side in one browser. A browser keeps
// one set of cookies per host name, whatever the port: the sites are served at two loopback
// addresses, and a member logged in at both stays logged in at each. Each site's local mail server
// listens on its site's address.
#include <gtest/gtest.h>

#include <string>

#include "browser.h"
#include "served_site.h"

using namespace kivo_test;

TEST(Serve_Browser, TwoSitesAtTwoAddressesKeepTheirLoginsInOneBrowser) {
    Served_Site first;
    Served_Site second(first, first.Folder + "/second-run", {"KIVO_HOST=127.0.0.2"});
    EXPECT_EQ(second.Url(), "http://127.0.0.2:" + std::to_string(second.Port));
    // The site's own address follows the address it is served at.
    EXPECT_EQ(second.Database("SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_URL'").Body,
              "Val\n" + second.Url() + "\n");
    // The second site's mail server listens on its address, and on no other.
    std::string smtp = Read_File(second.Run + "/mail/smtp-server");
    ASSERT_EQ(smtp.rfind("127.0.0.2:", 0), 0u) << smtp;
    int smtp_port = std::stoi(smtp.substr(10));
    EXPECT_TRUE(Loopback_Accepts(smtp_port, "127.0.0.2"));
    EXPECT_FALSE(Loopback_Accepts(smtp_port, "127.0.0.1"));
    EXPECT_EQ(second.Database("SELECT Val FROM KIVO_Default_Config WHERE Opt='SMTP_Server'").Body, "Val\n" + smtp);
    // A member of each site, each unknown to the other.
    struct Member {
        const Served_Site& Site;
        const char* Name;
        const char* Password;
    } members[] = {{first, "Ann", "first pw 1"}, {second, "Bob", "second pw 2"}};
    for (const auto& m : members) {
        auto added = m.Site.Database(std::string("INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES ('") +
                                     m.Name + "','" + m.Name + "@example.com','" + m.Password + "',1)");
        ASSERT_EQ(added.Exit_Status, 0) << added.Errors;
    }
    auto run = Run_Browser_Script("two_sites.mjs", {first.Url(), second.Url(), "Ann", "first pw 1", "Bob", "second pw 2"});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output << Read_File(first.Log) << Read_File(second.Log);
}
