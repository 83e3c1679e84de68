program t; uses SysUtils, StrUtils, Math, DateUtils;
procedure Swap(var a, b: Int64);
var t: Int64;
begin
  t := a; a := b; b := t;
end;

var x, y: Int64;
begin
  x := 1; y := 2;
  Swap(x, y);
  WriteLn(IntToStr(x) + ',' + IntToStr(y));
end.
