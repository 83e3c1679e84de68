program t; uses SysUtils, StrUtils, Math, DateUtils;
procedure DivMod2(a, b: Int64; out q, r: Int64);
begin
  q := a div b;
  r := a mod b;
end;

var q, r: Int64;
begin
  DivMod2(47, 5, q, r);
  WriteLn(IntToStr(q) + ' ' + IntToStr(r));
end.
