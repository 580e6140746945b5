# The admin HTML writers refuse what would put a text in the wrong place.
set(header "admin_html.h")
set(cases
  "ok|Html h = \"<b>\" + Escaped(v) + \"</b>\"@ Picture_Link(Admin_Url(\"kivo08.cgi\").With(\"USER\", v), \"edit.jpg\", \"View details.\")@"
  "picture and hint swapped|Picture_Link(Url(\"kivo08.cgi\"), \"View details.\", \"edit.jpg\")@"
  "a value as markup|Html h = v@"
  "markup joined to a raw value|auto h = v + Escaped(v)@"
  "a field name as the program|Url u(\"USER\")@"
  "a program as a field name|Admin_Url(\"kivo08.cgi\").With(\"kivo09.cgi\", v)@"
  "a value as a field name|Hidden_Input(v, \"x\")@"
  "a value as a hint|Hint_Link(Url(\"kivo08.cgi\"), v, \"x\")@"
  "a hint as the picture|Picture_Tag(\"Delete this user.\")@")
