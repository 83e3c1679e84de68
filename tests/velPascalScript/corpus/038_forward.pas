program t; uses SysUtils, StrUtils, Math, DateUtils;
function IsOdd(n: Int64): Boolean; forward;

function IsEven(n: Int64): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;

function IsOdd(n: Int64): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;

begin
  WriteLn(BoolToStr(IsEven(10), True));
  WriteLn(BoolToStr(IsOdd(7), True));
end.
