#include "kivo/public/page_output.h"

#include "kivo/text.h"

namespace kivo {

namespace {

std::FILE* Output = stdout;
bool Php_Page = false;
Php_Context Context;

bool Is_Label_Char(char c) {
    auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || u >= 0x80;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const char* const Open_Tag = "<?php";

// The window ends with the first k characters of "<?php" (letters in any case).
bool Ends_With_Open_Tag_Part(const std::string& window, std::size_t k) {
    if (window.size() < k) return false;
    for (std::size_t i = 0; i < k; ++i)
        if (Lower(window[window.size() - k + i]) != Open_Tag[i]) return false;
    return true;
}

void Emit(std::string_view text) {
    if (Php_Page)
        for (char c : text) Context.Feed(c);
    std::fwrite(text.data(), 1, text.size(), Output);
}

// The value as a PHP double-quoted string of hexadecimal escapes: the same bytes, and nothing in
// it that PHP could read as code, a variable or the end of the string.
std::string Hex_Bytes(std::string_view value) {
    std::string out;
    out.reserve(value.size() * 4);
    for (char c : value) {
        out += "\\x";
        Append_Hex(out, static_cast<unsigned char>(c), Hex_Case::Small);
    }
    return out;
}

std::string Hex_String(std::string_view value) { return "\"" + Hex_Bytes(value) + "\""; }

// Where nothing can be escaped (comments, nowdoc), every character that would end the place is
// written as a blank instead; line ends too, so that no closing label can start a line.
std::string Filtered(std::string_view value) {
    Php_Context probe = Context;
    Php_Context::State place = probe.Current();
    std::string out;
    // A nowdoc line that may still become the closing label starts with a character that no
    // label holds, or, when the line already holds the label, with one that makes it longer.
    if (place == Php_Context::Nowdoc && probe.At_Line_Start()) {
        for (char first : {'-', '_'}) {
            Php_Context next = probe;
            next.Feed(first);
            if (next.Current() != place) continue;
            out.push_back(first);
            probe = next;
            break;
        }
    }
    for (char c : value) {
        if (c == '\n' || c == '\r') c = ' ';
        // A blank can itself end the place (after the start of a closing label of a nowdoc);
        // an identifier character then lengthens the label instead; else the byte is left out.
        for (char candidate : {c, ' ', '_'}) {
            Php_Context next = probe;
            next.Feed(candidate);
            if (next.Current() != place) continue;
            probe = next;
            out.push_back(candidate);
            break;
        }
    }
    return out;
}

// Whether the text, written where the script stands now, stays in that place all along.
bool Keeps_Place(const std::string& text) {
    Php_Context probe = Context;
    for (char c : text) {
        probe.Feed(c);
        if (probe.Current() != Context.Current()) return false;
    }
    return true;
}

std::string Php_Form(std::string_view value) {
    std::string escape = Context.Escape_Pending() ? "\\" : "";
    switch (Context.Current()) {
    case Php_Context::Html:
        if (!Context.Opening_Tag_Pending() && value.find_first_of("<?") == std::string_view::npos)
            return std::string(value);
        // PHP eats one line end after "?>": the one written here, so the page's own stays.
        return "<?php echo " + Hex_String(value) + "; ?>\n";
    case Php_Context::Code:
        return Hex_String(value);
    case Php_Context::Single_Quoted:
        // A waiting backslash is paired first, so that it stays the one backslash it was.
        return escape + "'." + Hex_String(value) + ".'";
    case Php_Context::Double_Quoted:
    case Php_Context::Backticks:
        return escape + Hex_Bytes(value);
    case Php_Context::Heredoc: {
        // A line that so far holds the closing label would be closed by the value's first
        // character: an identifier character first makes it another word.
        std::string written = escape + Hex_Bytes(value);
        return Keeps_Place(written) ? written : "_" + written;
    }
    case Php_Context::Line_Comment:
    case Php_Context::Block_Comment:
    case Php_Context::Nowdoc:
        return Filtered(value);
    }
    return {};
}

}  // namespace

bool Php_Context::Opening_Tag_Pending() const {
    if (State_ != Html) return false;
    for (std::size_t k = 1; k <= 5; ++k)
        if (Ends_With_Open_Tag_Part(Window_, k)) return true;
    return false;
}

void Php_Context::Feed(char c) {
    switch (State_) {
    case Html: {
        bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        // "<?" and a blank opens code where short tags are on; taken as code everywhere, so that
        // a value there is never pasted as it is.
        bool short_tag = Window_.size() >= 2 && Window_.compare(Window_.size() - 2, 2, "<?") == 0;
        if (blank && (short_tag || Ends_With_Open_Tag_Part(Window_, 5))) {
            State_ = Code;
            Window_.clear();
            return;
        }
        Window_.push_back(c);
        if (Window_.size() > 5) Window_.erase(0, Window_.size() - 5);
        if (Window_.size() >= 3 && Window_.compare(Window_.size() - 3, 3, "<?=") == 0) {
            State_ = Code;
            Window_.clear();
        }
        return;
    }
    case Code:
        Feed_Code(c);
        return;
    case Single_Quoted:
    case Double_Quoted:
    case Backticks: {
        char quote = State_ == Single_Quoted ? '\'' : State_ == Double_Quoted ? '"' : '`';
        if (Escaped_) Escaped_ = false;
        else if (c == '\\') Escaped_ = true;
        else if (c == quote) State_ = Code;
        return;
    }
    case Line_Comment:
        if (Held_ == '?' && c == '>') {
            Held_ = 0;
            State_ = Html;
            Window_.clear();
            return;
        }
        Held_ = c == '?' ? '?' : 0;
        if (c == '\n' || c == '\r') {
            Held_ = 0;
            State_ = Code;
        }
        return;
    case Block_Comment:
        if (Held_ == '*' && c == '/') {
            Held_ = 0;
            State_ = Code;
            return;
        }
        Held_ = c == '*' ? '*' : 0;
        return;
    case Heredoc:
    case Nowdoc:
        if (Head_) Feed_Heredoc_Head(c);
        else Feed_Doc_Body(c);
        return;
    }
}

void Php_Context::Feed_Code(char c) {
    char held = Held_;
    Held_ = 0;
    if (held == '/' && (c == '/' || c == '*')) {
        State_ = c == '/' ? Line_Comment : Block_Comment;
        return;
    }
    if (held == '#') {
        if (c == '[') return;  // an attribute, not a comment
        State_ = Line_Comment;
        Feed(c);
        return;
    }
    if (held == '?' && c == '>') {
        State_ = Html;
        Window_.clear();
        Angles_ = 0;
        return;
    }
    if (c == '<') {
        if (++Angles_ == 3) {
            Angles_ = 0;
            State_ = Heredoc;
            Head_ = true;
            Head_Quote_ = 0;
            Head_Closed_ = false;
            Label_.clear();
        }
        return;
    }
    Angles_ = 0;
    Escaped_ = false;
    switch (c) {
    case '\'': State_ = Single_Quoted; break;
    case '"': State_ = Double_Quoted; break;
    case '`': State_ = Backticks; break;
    case '/': case '#': case '?': Held_ = c; break;
    default: break;
    }
}

void Php_Context::Feed_Heredoc_Head(char c) {
    if (Label_.empty() && Head_Quote_ == 0 && (c == ' ' || c == '\t')) return;
    if (Label_.empty() && Head_Quote_ == 0 && (c == '\'' || c == '"')) {
        Head_Quote_ = c;
        return;
    }
    if (!Head_Closed_ && Is_Label_Char(c) && !(Label_.empty() && c >= '0' && c <= '9')) {
        Label_.push_back(c);
        return;
    }
    if (!Head_Closed_ && Head_Quote_ != 0 && c == Head_Quote_ && !Label_.empty()) {
        Head_Closed_ = true;
        return;
    }
    if (c == '\r') return;
    Head_ = false;
    if (c == '\n' && !Label_.empty() && (Head_Quote_ == 0 || Head_Closed_)) {
        State_ = Head_Quote_ == '\'' ? Nowdoc : Heredoc;
        Line_Start_ = true;
        Line_Label_.clear();
        Escaped_ = false;
        return;
    }
    State_ = Code;  // no heredoc after all; PHP refuses such a script anyway
}

void Php_Context::Feed_Doc_Body(char c) {
    if (Line_Start_) {
        if (Line_Label_.empty() && (c == ' ' || c == '\t')) return;
        if (Line_Label_.size() < Label_.size() && c == Label_[Line_Label_.size()]) {
            Line_Label_.push_back(c);
            return;
        }
        if (Line_Label_.size() == Label_.size() && !Is_Label_Char(c)) {
            Line_Start_ = false;
            State_ = Code;
            Feed(c);
            return;
        }
        Line_Start_ = false;
    }
    if (State_ == Heredoc) {
        if (Escaped_) Escaped_ = false;
        else if (c == '\\') Escaped_ = true;
    }
    if (c == '\n') {
        Escaped_ = false;
        Line_Start_ = true;
        Line_Label_.clear();
    }
}

void Page_Output_Open(std::FILE* file, Page_Kind kind) {
    Output = file;
    Php_Page = kind == Page_Kind::PHP;
    Context = Php_Context{};
}

void Page_Write_Text(const Html& text) { Emit(text.View()); }

void Page_Write_Char(char c) {
    if (Php_Page) Context.Feed(c);
    putc_unlocked(c, Output);
}

void Page_Write_Value(const Html& markup) {
    std::string_view value = markup.View();
    if (!Php_Page) {
        std::fwrite(value.data(), 1, value.size(), Output);
        return;
    }
    Emit(Php_Form(value));
}

const Php_Context& Page_Php_Context() { return Context; }

}  // namespace kivo
