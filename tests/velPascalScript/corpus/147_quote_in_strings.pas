program t; uses SysUtils, StrUtils, Math, DateUtils;
begin
  WriteLn('''');
  WriteLn('a''b''c');
  WriteLn(QuotedStr('x'));
end.
