program t; uses SysUtils, StrUtils, Math, DateUtils;
function Check(n: Int64): Int64;
begin
  if n < 0 then
    raise Exception.Create('negativ: ' + IntToStr(n));
  Result := n * 2;
end;

var r: String;
begin
  try
    WriteLn(IntToStr(Check(4)));
    WriteLn(IntToStr(Check(-1)));
  except
    on E: Exception do r := E.Message;
  end;
  WriteLn(r);
end.
