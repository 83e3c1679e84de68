program t; uses SysUtils, StrUtils, Math, DateUtils;
var i: Int64; s: String;
begin
  s := '';
  for i := 1 to 3 do s := s + IntToStr(i * 11) + ';';
  WriteLn(s);
end.
