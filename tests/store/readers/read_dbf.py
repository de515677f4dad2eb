#!/usr/bin/python3
"""Reads a table with an independent reader and prints one canonical line per row.

usage: read_dbf.py dbfread|dbf TABLE.DBF

Line: recno, '*' or '-' for the deleted mark, then each field as text separated by '|':
character values without trailing blanks, numbers with the field's decimals, dates as
yyyymmdd, logicals as T/F, blanks as '~', memo texts as they are (with \\n escaped).
"""
import sys


def text(value, decimals):
    if value is None:
        return '~'
    if isinstance(value, bool):
        return 'T' if value else 'F'
    if isinstance(value, (int, float)):
        return '%.*f' % (decimals, value)
    if hasattr(value, 'strftime'):
        return value.strftime('%Y%m%d')
    return str(value).rstrip(' ').replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n')


def main():
    reader, path = sys.argv[1], sys.argv[2]
    out = []
    if reader == 'dbfread':
        import dbfread
        table = dbfread.DBF(path, encoding='cp1252', load=False, char_decode_errors='strict')
        decimals = [f.decimal_count for f in table.fields]
        memo = [f.type == 'M' for f in table.fields]
        # dbfread walks live and deleted rows separately; merge them back in record order.
        live = iter(table.records)
        dead = iter(table.deleted)
        # Record order: read the deletion flags straight from the file.
        with open(path, 'rb') as f:
            data = f.read()
        start, size = table.header.headerlen, table.header.recordlen
        for n in range(table.header.numrecords):
            flag = data[start + n * size:start + n * size + 1]
            rec = next(dead) if flag == b'*' else next(live)
            # An empty memo is "no memo": dbfread reads it as None, print it as empty text.
            values = [text('' if m and v is None else v, d)
                      for v, d, m in zip(rec.values(), decimals, memo)]
            out.append('%d %s %s' % (n + 1, '*' if flag == b'*' else '-', '|'.join(values)))
    else:
        import dbf
        table = dbf.Table(path, codepage='cp1252')
        table.open(dbf.READ_ONLY)
        try:
            decimals = []
            for name in table.field_names:
                info = table.field_info(name)
                decimals.append(info.decimal or 0)
            for n, rec in enumerate(table):
                values = []
                for name, d in zip(table.field_names, decimals):
                    values.append(text(rec[name], d))
                out.append('%d %s %s' % (n + 1, '*' if dbf.is_deleted(rec) else '-',
                                         '|'.join(values)))
        finally:
            table.close()
    sys.stdout.write('\n'.join(out) + ('\n' if out else ''))


if __name__ == '__main__':
    main()
