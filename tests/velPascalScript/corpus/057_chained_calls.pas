program t; uses SysUtils, StrUtils, Math, DateUtils;
function Twice(x: Int64): Int64; begin Result := 2 * x; end;
function Inc1(x: Int64): Int64; begin Result := x + 1; end;
begin
  WriteLn(IntToStr(Twice(Inc1(Twice(Inc1(0))))));
end.
