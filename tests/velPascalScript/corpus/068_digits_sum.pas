program t; uses SysUtils, StrUtils, Math, DateUtils;
function DigitSum(n: Int64): Int64;
begin
  Result := 0;
  while n > 0 do
  begin
    Result := Result + n mod 10;
    n := n div 10;
  end;
end;

begin
  WriteLn(IntToStr(DigitSum(987654321)));
end.
