#include "kivo/login_cookies.h"

#include <cstdio>
#include <vector>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/login_guard.h"
#include "kivo/output.h"
#include "kivo/password_stamp.h"
#include "kivo/random.h"
#include "kivo/request.h"
#include "kivo/same_site.h"
#include "kivo/scramble.h"
#include "kivo/secret.h"
#include "kivo/settings.h"
#include "kivo/text.h"

namespace kivo {

namespace {

struct Side_Names {
    const char* Mode_Key;
    const char* Name_Cookie;
    const char* Email_Cookie;
    const char* Password_Cookie;
    Device_Kind Device;
};

const Side_Names Member_Names = {"User_Login_With_EMail", "KIVO_USERNAME", "KIVO_USER_EMAIL", "KIVO_USER_PASSWORD",
                                 {"KIVO_USER_DEVICE", "member"}};
const Side_Names Advertiser_Names = {"Advertiser_Login_With_EMail", "KIVO_BUSINESS_NAME", "KIVO_ADVERTISER_EMAIL",
                                     "KIVO_ADVERTISER_PASSWORD", {"KIVO_ADVERTISER_DEVICE", "advertiser"}};

constexpr long long Device_Cookie_Seconds = 365LL * 86400;

const Side_Names& Names(Account_Side side) { return side == Account_Side::Member ? Member_Names : Advertiser_Names; }

// The raw value of the first cookie of exactly this name in the header.
std::string Raw_Cookie(std::string_view header, std::string_view name) {
    std::size_t start = 0;
    while (start <= header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string_view::npos) end = header.size();
        std::string_view pair = header.substr(start, end - start);
        while (!pair.empty() && (pair.front() == ' ' || pair.front() == '\t')) pair.remove_prefix(1);
        std::size_t equal = pair.find('=');
        if (equal != std::string_view::npos && pair.substr(0, equal) == name) {
            std::string_view value = pair.substr(equal + 1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            return std::string(value);
        }
        start = end + 1;
    }
    return {};
}

std::string Cookie(const char* name) {
    return Cut(Percent_Decode(Raw_Cookie(Get_Env_Var("HTTP_COOKIE"), name)));
}

// One cookie as a Set-Cookie header carries it: name=value and the attributes.
std::string Cookie_Text(const char* name, std::string_view encoded_value, std::string_view expiry,
                        std::string_view same_site = "Lax") {
    std::string text = name;
    text += '=';
    text += encoded_value;
    if (!expiry.empty()) {
        text += "; expires=";
        text += expiry;
    }
    text += "; path=/; HttpOnly; SameSite=";
    text += same_site;
    // Over https the browser must never send them back over plain http.
    if (Https_Request()) text += "; Secure";
    return text;
}

const char* const Past_Expiry = "Thu, 01-Jan-1970 00:00:00 GMT";

// The side's three cookies; none when a value or the expiry could break out of its header.
std::vector<std::string> Login_Cookie_Texts(Account_Side side, const Login_Cookies& values, const std::string& expiry) {
    if (Has_Control_Byte(values.Name) || Has_Control_Byte(values.Email) || Has_Control_Byte(values.Password) ||
        Has_Control_Byte(expiry) || expiry.find(';') != std::string::npos)
        return {};
    const Side_Names& names = Names(side);
    return {Cookie_Text(names.Name_Cookie, Url_Encode(values.Name), expiry),
            Cookie_Text(names.Email_Cookie, Url_Encode(values.Email), expiry),
            Cookie_Text(names.Password_Cookie, Password_Cookie_Value(values.Password), expiry)};
}

std::vector<std::string> Clear_Cookie_Texts(Account_Side side) {
    const Side_Names& names = Names(side);
    return {Cookie_Text(names.Name_Cookie, "", Past_Expiry), Cookie_Text(names.Email_Cookie, "", Past_Expiry),
            Cookie_Text(names.Password_Cookie, "", Past_Expiry)};
}

// The device cookie's signature: the site's secret over its kind, its browser's identifier, the
// account's stored name, its stored password and its password stamp, so that every setting of the
// password ends it. The name's length parts it from the password; the empty stamp (a password set
// before stamps were kept) signs as cookies were signed then.
std::string Device_Signature(Device_Kind kind, std::string_view id, std::string_view name, const Device_Key& key) {
    std::string secret = Site_Secret();
    if (secret.empty()) return {};
    std::string text = std::string(kind.Signed_As) + ":" + std::string(id) + ":" + std::to_string(name.size()) + ":" +
                       std::string(name) + std::string(key.Password);
    if (!key.Stamp.empty()) text += ":" + std::string(key.Stamp);
    return Hmac_Sha256_Hex(secret, text);
}

constexpr std::size_t Device_Id_Bytes = 16;

bool Is_Device_Id(std::string_view id) {
    return id.size() == 2 * Device_Id_Bytes &&
           id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool Write_Cookies(const std::vector<std::string>& cookies) {
    if (cookies.empty()) return false;
    bool written = true;
    for (const auto& cookie : cookies) written = Set_Cookie(cookie) && written;
    return written;
}

// "0": accounts are named by their name, anything else by their e-mail address. Both settings
// come with one statement, the first time either is needed.
bool By_Name(Account_Side side) {
    static bool loaded = false;
    static std::string member_mode, advertiser_mode;
    if (!loaded) {
        loaded = true;
        Settings modes = Read_Settings(Default_Config, {Member_Names.Mode_Key, Advertiser_Names.Mode_Key}, 2);
        member_mode = Settings_Value(modes, Member_Names.Mode_Key);
        advertiser_mode = Settings_Value(modes, Advertiser_Names.Mode_Key);
    }
    return (side == Account_Side::Member ? member_mode : advertiser_mode) == "0";
}

}  // namespace

std::string Password_Cookie_Value(std::string_view password) { return Url_Encode(Scramble(password, 0, 1)); }

std::string Password_From_Cookie_Value(std::string_view value) { return Scramble(Percent_Decode(value), 0, 0); }

Login_Cookies Read_Login_Cookies(Account_Side side) {
    const Side_Names& names = Names(side);
    Login_Cookies cookies;
    cookies.Name = Cookie(names.Name_Cookie);
    cookies.Email = Cookie(names.Email_Cookie);
    cookies.Password = Password_From_Cookie_Value(Raw_Cookie(Get_Env_Var("HTTP_COOKIE"), names.Password_Cookie));
    return cookies;
}

std::string Cookie_Expiry_Text_At(std::time_t now, long long seconds_from_now) {
    static const char* const Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t when = now + static_cast<std::time_t>(seconds_from_now);
    std::tm utc{};
    if (!gmtime_r(&when, &utc)) gmtime_r(&now, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d-%s-%04d %02d:%02d:%02d GMT", Days[utc.tm_wday % 7], utc.tm_mday,
                  Months[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string Cookie_Expiry_Text(long long seconds_from_now) {
    return Cookie_Expiry_Text_At(std::time(nullptr), seconds_from_now);
}

bool Set_Login_Cookies(Account_Side side, const Login_Cookies& values, const std::string& expiry) {
    return Write_Cookies(Login_Cookie_Texts(side, values, expiry));
}

bool Clear_Login_Cookies(Account_Side side) { return Write_Cookies(Clear_Cookie_Texts(side)); }

std::string Get_Cookie_Value(const std::string& name) {
    std::string header = Get_Env_Var("HTTP_COOKIE");
    if (header.empty() || name.empty()) return {};
    std::string_view searched = std::string_view(header).substr(0, Max_Text);
    std::size_t position = searched.find(name);
    if (position == std::string_view::npos) return {};
    if (searched.find(name + "=;") != std::string_view::npos) return {};
    // The one character after the name (normally "=") is passed over unread.
    std::size_t start = position + name.size() + 1;
    if (start >= header.size()) return {};
    std::size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    return Cut(std::string_view(header).substr(start, end - start));
}

Account_Found Recognised_Account(Account_Side side) {
    Login_Cookies cookies = Read_Login_Cookies(side);
    // Without a cookie naming an account nobody is logged in, whatever the mode: no statement needed.
    if (cookies.Name.empty() && cookies.Email.empty()) return {};
    bool by_name = By_Name(side);
    const std::string& id = by_name ? cookies.Name : cookies.Email;
    if (id.empty()) return {};
    // The password cookie is a password typed by whoever sends it: its tries count as a login's.
    Account_Password_Try account{side, {}, {}, {cookies.Password}};
    (by_name ? account.Names : account.Addresses).push_back(id);
    return Try_Account_Password(account, 2);
}

Device_Kind Device_Of(Account_Side side) { return Names(side).Device; }

bool Set_Device_Cookie(Device_Kind kind, const std::string& name, const Device_Key& key) {
    std::string id = Secure_Random_Hex(Device_Id_Bytes);
    std::string signature = Device_Signature(kind, id, name, key);
    if (signature.empty() || name.empty()) return false;
    // Url_Encode leaves no "." in the name, so the last two part it from the identifier and the signature.
    return Set_Cookie(Cookie_Text(kind.Cookie, Url_Encode(name) + "." + id + "." + signature,
                                  Cookie_Expiry_Text(Device_Cookie_Seconds), kind.Same_Site));
}

Shown_Device Shown_Device_Cookie(Device_Kind kind) {
    std::string value = Raw_Cookie(Get_Env_Var("HTTP_COOKIE"), kind.Cookie);
    std::size_t last = value.rfind('.');
    if (last == std::string::npos || last == 0) return {};
    std::size_t middle = value.rfind('.', last - 1);
    if (middle == std::string::npos) return {};
    Shown_Device shown{Percent_Decode(std::string_view(value).substr(0, middle)),
                       value.substr(middle + 1, last - middle - 1), value.substr(last + 1)};
    if (shown.Name.empty() || !Is_Device_Id(shown.Id)) return {};
    return shown;
}

bool Device_Of_Account(Device_Kind kind, const Shown_Device& shown, std::string_view name, const Device_Key& key) {
    if (shown.Id.empty() || Lower_Case(shown.Name) != Lower_Case(name)) return false;
    std::string expected = Device_Signature(kind, shown.Id, shown.Name, key);
    return !expected.empty() && Same_Secret(shown.Signature, expected);
}

namespace {

std::optional<Device_Key> Administrator_Key_Of(const std::optional<std::string>& stamp) {
    if (!stamp) return std::nullopt;
    return Device_Key{Config_Admin_Password, *stamp};
}

}  // namespace

std::optional<Device_Key> Administrator_Device_Key() { return Administrator_Key_Of(Administrator_Stamp()); }

std::optional<Device_Key> Administrator_Login_Device_Key() {
    return Administrator_Key_Of(Administrator_Stamp_For_Login());
}

}  // namespace kivo
