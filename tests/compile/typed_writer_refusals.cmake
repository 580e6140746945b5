# The page writer takes typed markup only: a plain string, joined or not, is refused, and so is an
# array that is no literal, whose bytes a request may have filled.
set(header "kivo/output.h")
set(reason "kivo::Html|invalid operands|no match for")
set(cases
  "ok|Write_Line(\"<p>\" + Escaped(v) + \"</p>\", 0)@ Write_Text(Url_Value(v) + Script_String(v), 0)@ Write_Line(Raw_Markup(v), 0)@ Error_Page(\"Title\", Escaped(v))@ static constexpr char rule[] = \"<hr>\"@ Write_Line(rule, 0)@"
  "a string as a line|Write_Line(v, 0)@"
  "a string as a text|Write_Text(v, 0)@"
  "a string joined to literals|Write_Line(\"<p>\" + v + \"</p>\", 0)@"
  "markup joined to a string|Write_Line(Html(\"<p>\") + v, 0)@"
  "a string made markup|Html markup = v@ Write_Line(markup, 0)@"
  "a pointer|Write_Line(v.c_str(), 0)@"
  "a global array filled from the request|extern char filled[64]@ v.copy(filled, 63)@ Write_Line(Html(filled), 0)@"
  "an array of the function filled from the request|static char filled[64]@ v.copy(filled, 63)@ Write_Line(filled, 0)@"
  "a string as an error message|Error_Page(\"Title\", v)@"
  "a string as a title|Page_Header(v)@"
  "markup back to a string|std::string text = Escaped(v)@"
  "markup back to a view|std::string_view text = Escaped(v)@")
