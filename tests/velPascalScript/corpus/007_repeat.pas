program t; uses SysUtils, StrUtils, Math, DateUtils;
var i, s: Int64;
begin
  i := 0; s := 0;
  repeat
    i := i + 1;
    s := s + i;
  until i >= 100;
  WriteLn(IntToStr(s));
end.
