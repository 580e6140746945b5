// A test connected through the library to a fresh database of its own.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "harness.h"
#include "kivo/database.h"
#include "kivo/request.h"

class Library_Database : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MYSQL_UNIX_PORT", kivo_test::Server_Socket().c_str(), 1);
        database = std::make_unique<kivo_test::Test_Database>();
        kivo::Library_Init();
        Connect();
    }
    void TearDown() override { kivo::Db_Close(); }
    // A connection anew, as the next request of a program has, with all its waiting left.
    void Reconnect() {
        kivo::Db_Close();
        Connect();
    }
    void Connect() {
        kivo::Db_Connect("localhost", kivo_test::Db_User, kivo_test::Db_Password, database->Name);
        ASSERT_TRUE(kivo::Db_Connected);
    }
    std::unique_ptr<kivo_test::Test_Database> database;
};
