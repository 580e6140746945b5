// What the sign-up options page accepts as a column type and a column name.
#include <gtest/gtest.h>

#include "kivo/schema.h"
#include "signup_options.h"

using namespace kivo;

// Each spelling goes through Parse_Column_Type, and both the verdict and the spelling it writes
// out are checked. The accepted rows show the normal form: all lowercase, no blanks inside the
// parentheses and single blanks between words, so "decimal( 5 , 2 ) unsigned" becomes
// "decimal(5,2) unsigned".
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
    // A refused spelling must return false. The written string is compared only when the parse
    // succeeds, so its contents after a refusal are left unchecked.
    for (const auto& c : cases) {
        std::string type;
        bool ok = Parse_Column_Type(c.text, type);
        EXPECT_EQ(ok, c.type != nullptr) << c.text;
        // Testing c.type as well keeps a wrongly accepted spelling from comparing against a null
        // pointer; the EXPECT above has already reported that failure.
        if (ok && c.type) {
            EXPECT_EQ(type, c.type) << c.text;
        }
    }
    // Every type the list offers is one a field may take.
    for (const char* offered : Offered_Types) {
        // Each type the page offers in its list must pass the same parser, so an offered type
        // outside the grammar fails here.
        std::string type;
        EXPECT_TRUE(Parse_Column_Type(offered, type)) << offered;
    }
}

// The width bounds the length: 16 letters pass at width 16 and 17 fail. A 65-letter name is
// refused even at width 100, so 64 stays the ceiling whatever width is passed. Blanks, quotes,
// backticks, hyphens, a byte above 127 and an embedded NUL are all refused.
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
    // The name is printed between brackets so that an empty or odd name still shows in a failure
    // message.
    for (const auto& c : cases) EXPECT_EQ(Is_Column_Name(c.name, c.width), c.ok) << "[" << c.name << "]";
}
