program t; uses SysUtils, StrUtils, Math, DateUtils;
function Add(a: Int64; b: Int64 = 10; c: Int64 = 100): Int64;
begin
  Result := a + b + c;
end;

begin
  WriteLn(IntToStr(Add(1)));
  WriteLn(IntToStr(Add(1, 2)));
  WriteLn(IntToStr(Add(1, 2, 3)));
end.
