program t; uses SysUtils, StrUtils, Math, DateUtils;
function SafeDiv(a, b: Int64): Int64;
begin
  try
    if b = 0 then raise Exception.Create('durch null');
    Result := a div b;
  except
    Result := 0;
  end;
end;

begin
  WriteLn(IntToStr(SafeDiv(10, 3)));
  WriteLn(IntToStr(SafeDiv(10, 0)));
end.
