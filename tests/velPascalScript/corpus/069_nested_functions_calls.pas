program t; uses SysUtils, StrUtils, Math, DateUtils;
function A(x: Int64): Int64; begin Result := x + 1; end;
function B(x: Int64): Int64; begin Result := A(x) * 2; end;
function C(x: Int64): Int64; begin Result := B(A(x)) - 3; end;
begin
  WriteLn(IntToStr(C(4)));
end.
