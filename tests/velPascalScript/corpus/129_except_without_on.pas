program t; uses SysUtils, StrUtils, Math, DateUtils;
var n: Int64;
begin
  n := 0;
  try
    n := 1;
    raise Exception.Create('weg');
    n := 2;
  except
    n := n + 10;
  end;
  WriteLn(IntToStr(n));
end.
