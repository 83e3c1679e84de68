program t; uses SysUtils, StrUtils, Math, DateUtils;
var s: String; i: Int64;
begin
  s := '';
  for i := 1 to 26 do s := s + Chr(64 + i);
  WriteLn(s);
  WriteLn(IntToStr(Length(s)));
end.
