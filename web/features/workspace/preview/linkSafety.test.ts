import { describe, expect, it } from 'vitest';
import { frameableUrl, isAppOriginUrl, isLoopbackName } from './linkSafety';

describe('the app origin', () => {
  // Every spelling of this machine at the app's port is the app itself.
  it.each([
    'http://127.0.0.1:9527/',
    'http://127.0.0.2:9527/space',
    'http://127.1:9527/',
    'http://2130706433:9527/',
    'http://0x7f.1:9527/',
    'http://0:9527/',
    'http://0.0.0.0:9527/',
    'http://localhost:9527/',
    'http://LOCALHOST.:9527/',
    'http://app.localhost:9527/',
    'http://[::1]:9527/',
    'http://[0:0:0:0:0:0:0:1]:9527/',
    'http://[::]:9527/',
    'http://[::ffff:127.0.0.1]:9527/',
    'http://[::ffff:7f00:1]:9527/',
    'http://[::ffff:127.255.0.9]:9527/',
    'http://[::ffff:0.0.0.0]:9527/',
    'http://[::127.0.0.1]:9527/',
  ])('%s is never framed', (url) => {
    expect(isAppOriginUrl(url)).toBe(true);
    expect(frameableUrl(url)).toBeNull();
  });

  it.each([
    'https://example.com/',
    'http://[::ffff:10.0.0.1]:9527/',
    'http://[2001:db8::1]:9527/',
    'http://[::2]:9527/',
    'http://128.0.0.1:9527/',
    'http://localhost.example:9527/',
  ])('%s is another origin and may be framed', (url) => {
    expect(isAppOriginUrl(url)).toBe(false);
    expect(frameableUrl(url)).toBe(url);
  });

  it.each([
    ['[::1]', true],
    ['[::ffff:7f00:1]', true],
    ['[::7f00:1]', true],
    ['[1::1]', false],
    ['[::ffff:1:1]', false],
    ['[::fffe:7f00:1]', false],
    ['example.com', false],
  ])('isLoopbackName(%s) is %s', (name, expected) => {
    expect(isLoopbackName(name)).toBe(expected);
  });
});
