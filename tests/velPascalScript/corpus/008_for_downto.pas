program t; uses SysUtils, StrUtils, Math, DateUtils;
var i: Int64; s: String;
begin
  s := '';
  for i := 9 downto 0 do s := s + IntToStr(i);
  WriteLn(s);
end.
