// What the sign-up options page accepts as a number, a column type and a column name.
#include <gtest/gtest.h>

#include "kivo/schema.h"
#include "signup_options.h"

using namespace kivo;

TEST(SignupInput, CountsAreWholeNumbersOfTheSigned32BitRange) {
    struct Case {
        std::string text;
        bool ok;
        long long value;
    } cases[] = {
        {"1", true, 1},         {" 25", true, 25},     {"\t7", true, 7},          {"+3", true, 3},
        {"-1", true, -1},       {"0", true, 0},        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483648LL},          {"2147483648", false, 0},  {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},            {"", false, 0},            {" ", false, 0},
        {"-", false, 0},        {"abc", false, 0},     {"2.5", false, 0},         {"1e1", false, 0},
        {"25 ", false, 0},      {"0x10", false, 0},    {"1 OR 1=1", false, 0},
        {std::string(255, ' ') + "1", false, 0},       {std::string(254, ' ') + "1", true, 1},
    };
    for (const auto& c : cases) {
        long long value = 0;
        EXPECT_EQ(Parse_Count(c.text, value), c.ok) << "[" << c.text << "]";
        if (c.ok) {
            EXPECT_EQ(value, c.value) << "[" << c.text << "]";
        }
    }
}

TEST(SignupInput, NumbersAreDecimalsWithAnOptionalExponentPastedAsRead) {
    struct Case {
        std::string text;
        const char* number;  // nullptr: refused
    } cases[] = {
        {"0", "0"},       {" 2.5", "2.5"}, {"\t-1", "-1"},    {"1e1", "1e1"},  {"1E+2", "1E+2"},  {".5", ".5"},
        {"5.", "5."},     {"+3", "+3"},    {"2147483648", "2147483648"},        {"", nullptr},     {".", nullptr},
        {"abc", nullptr}, {"1,5", nullptr}, {"1e", nullptr},  {"e5", nullptr}, {"2.5 ", nullptr},
        {"1e999", nullptr}, {"1;DROP TABLE x", nullptr},      {"0x1A", nullptr},
        {std::string(256, '1'), nullptr},
    };
    for (const auto& c : cases) {
        std::string number;
        double value = 0;
        bool ok = Parse_Number(c.text, number, value);
        EXPECT_EQ(ok, c.number != nullptr) << "[" << c.text << "]";
        if (ok && c.number) {
            EXPECT_EQ(number, c.number) << "[" << c.text << "]";
        }
    }
}

TEST(SignupInput, FieldTypesFollowTheirGrammarWithoutRegardToCase) {
    struct Case {
        const char* text;
        const char* type;  // the spelling pasted into the statement; nullptr: refused
    } cases[] = {
        {"int", "int"},
        {"INT(11) UNSIGNED", "int(11) unsigned"},
        {"TinyInt(1)", "tinyint(1)"},
        {"bigint unsigned", "bigint unsigned"},
        {"integer", "integer"},
        {"smallint(255)", "smallint(255)"},
        {"mediumint", "mediumint"},
        {"float", "float"},
        {"DOUBLE unsigned", "double unsigned"},
        {"real", "real"},
        {"decimal", "decimal"},
        {"decimal(10)", "decimal(10)"},
        {"DECIMAL(65,30)", "decimal(65,30)"},
        {"decimal( 5 , 2 ) unsigned", "decimal(5,2) unsigned"},
        {"date", "date"},
        {"TIME", "time"},
        {"datetime", "datetime"},
        {"timestamp", "timestamp"},
        {"year", "year"},
        {"char(1)", "char(1)"},
        {"VARCHAR(255)", "varchar(255)"},
        {"tinytext", "tinytext"},
        {"text", "text"},
        {"mediumtext", "mediumtext"},
        {"tinyblob", "tinyblob"},
        {"blob", "blob"},
        {"mediumblob", "mediumblob"},
        {"int(0)", nullptr},
        {"int(256)", nullptr},
        {"varchar", nullptr},
        {"varchar(0)", nullptr},
        {"varchar(256)", nullptr},
        {"char(-1)", nullptr},
        {"decimal(66)", nullptr},
        {"decimal(0)", nullptr},
        {"decimal(10,31)", nullptr},
        {"decimal(5,6)", nullptr},
        {"decimal(5,)", nullptr},
        {"text unsigned", nullptr},
        {"date(3)", nullptr},
        {"unsigned", nullptr},
        {"int unsigned unsigned", nullptr},
        {"longtext", nullptr},
        {"enum('a','b')", nullptr},
        {"int NOT NULL", nullptr},
        {"int DEFAULT 5", nullptr},
        {"varchar(32), DROP Username", nullptr},
        {"int; DROP TABLE KIVO_Members", nullptr},
        {"int -- x", nullptr},
        {"int`", nullptr},
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const auto& c : cases) {
        std::string type;
        bool ok = Parse_Column_Type(c.text, type);
        EXPECT_EQ(ok, c.type != nullptr) << c.text;
        if (ok && c.type) {
            EXPECT_EQ(type, c.type) << c.text;
        }
    }
    // Every type the list offers is one a field may take.
    for (const char* offered : Offered_Types) {
        std::string type;
        EXPECT_TRUE(Parse_Column_Type(offered, type)) << offered;
    }
}

TEST(SignupInput, ColumnNamesArePlainWordsWithinTheirWidth) {
    struct Case {
        std::string name;
        std::size_t width;
        bool ok;
    } cases[] = {
        {"Gold", 16, true},
        {"Gold_2", 16, true},
        {std::string(16, 'a'), 16, true},
        {std::string(17, 'a'), 16, false},
        {std::string(64, 'a'), 64, true},
        {std::string(65, 'a'), 64, false},
        {std::string(65, 'a'), 100, false},
        {"", 64, false},
        {"a b", 64, false},
        {"a'b", 64, false},
        {"a`b", 64, false},
        {"x DROP Username", 64, false},
        {"a-b", 64, false},
        {"caf\xe9", 64, false},
        {std::string("a\0b", 3), 64, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Is_Column_Name(c.name, c.width), c.ok) << "[" << c.name << "]";
}
