program t; uses SysUtils, StrUtils, Math, DateUtils;
{$codepage utf8}
var i: Int64;
begin
  for i := 0 to 7 do
    case i of
      0: WriteLn('null');
      1, 2: WriteLn('klein');
      3..5: WriteLn('mittel');
    else
      WriteLn('groß');
      WriteLn('sehr');
    end;
end.
