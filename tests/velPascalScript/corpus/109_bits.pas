program t; uses SysUtils, StrUtils, Math, DateUtils;
function PopCount(n: Int64): Int64;
begin
  Result := 0;
  while n <> 0 do
  begin
    Result := Result + (n and 1);
    n := n shr 1;
  end;
end;

begin
  WriteLn(IntToStr(PopCount(255)));
  WriteLn(IntToStr(PopCount(1024 + 7)));
  WriteLn(IntToStr(12 xor 10));
  WriteLn(IntToStr(12 or 3));
  WriteLn(IntToStr(12 and 6));
end.
