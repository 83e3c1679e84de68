program t; uses SysUtils, StrUtils, Math, DateUtils;
function Binary(n: Int64): String;
begin
  if n = 0 then
  begin
    Result := '0';
    exit;
  end;
  Result := '';
  while n > 0 do
  begin
    Result := IntToStr(n mod 2) + Result;
    n := n div 2;
  end;
end;

begin
  WriteLn(Binary(0));
  WriteLn(Binary(10));
  WriteLn(Binary(255));
end.
