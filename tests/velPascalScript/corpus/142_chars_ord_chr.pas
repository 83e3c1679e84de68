program t; uses SysUtils, StrUtils, Math, DateUtils;
var c: Char;
begin
  c := 'A';
  WriteLn(IntToStr(Ord(c) + 1));
  WriteLn(Chr(Ord(c) + 25));
  WriteLn(IntToStr(Ord('0')));
end.
