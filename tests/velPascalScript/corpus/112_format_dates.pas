program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn(FormatDateTime('yyyy-mm-dd', EncodeDate(2026, 3, 9)));
  WriteLn(FormatDateTime('dd.mm.yyyy', EncodeDate(2000, 2, 29)));
end.
