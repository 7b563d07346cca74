import { configureStore } from '@reduxjs/toolkit';
import { describe, expect, it } from 'vitest';
import { installFakeApi, networkDown } from '../../test/fakeApi';
import { readChatStream } from './chatService';
import { getIntent, streamChat } from './chatThunks';

const api = installFakeApi();
const store = () => configureStore({ reducer: () => ({}) });

function read(text: string): { tokens: string[]; outcome: string } {
  const tokens: string[] = [];
  try {
    readChatStream(text, (token) => tokens.push(token));
    return { tokens, outcome: 'done' };
  } catch (error) {
    return { tokens, outcome: `throws ${(error as Error).message}` };
  }
}

describe('readChatStream', () => {
  it.each([
    {
      name: 'stops at [DONE]',
      text: 'data: {"token":"Hel"}\ndata: {"token":"lo"}\ndata: [DONE]\ndata: {"token":"x"}\n',
      tokens: ['Hel', 'lo'],
      outcome: 'done',
    },
    {
      name: 'skips event names, blank lines and comments',
      text: 'event: message\n\n: keep-alive\ndata: {"token":"a"}\n\nid: 4\ndata: {"token":"b"}\n',
      tokens: ['a', 'b'],
      outcome: 'done',
    },
    {
      name: 'fails with the error text after the earlier tokens',
      text: 'data: {"token":"a"}\ndata: {"error":"quota"}\ndata: {"token":"b"}\n',
      tokens: ['a'],
      outcome: 'throws quota',
    },
    { name: 'an empty answer', text: '', tokens: [], outcome: 'done' },
    { name: 'no [DONE] at the end', text: 'data: {"token":"a"}', tokens: ['a'], outcome: 'done' },
    {
      name: 'lines ending in CR LF',
      text: 'data: {"token":"a"}\r\ndata: [DONE]\r\ndata: {"token":"x"}\r\n',
      tokens: ['a'],
      outcome: 'done',
    },
    {
      name: 'ignores empty tokens and other fields',
      text: 'data: {"token":""}\ndata: {"other":1}\ndata: {"token":"a","error":""}\n',
      tokens: ['a'],
      outcome: 'done',
    },
    {
      name: '"data:" without its blank',
      text: 'data:{"token":"a"}\n',
      tokens: [],
      outcome: 'done',
    },
  ])('$name', ({ text, tokens, outcome }) => {
    expect(read(text)).toEqual({ tokens, outcome });
  });

  it('rejects a payload that is not JSON', () => {
    expect(read('data: {"token":"a"}\ndata: not json\n')).toMatchObject({
      tokens: ['a'],
      outcome: expect.stringMatching(/^throws /),
    });
  });
});

describe('streamChat', () => {
  it('posts the messages for an event stream and hands on the tokens', async () => {
    api.answer = () => ({ status: 200, body: 'data: {"token":"Hi "}\ndata: {"token":"there"}\n' });
    const tokens: string[] = [];
    const done = await store()
      .dispatch(
        streamChat({
          messages: [{ role: 'user', content: 'hello' }],
          onChunk: (token) => tokens.push(token),
        }),
      )
      .unwrap();
    expect(done).toBe(true);
    expect(tokens).toEqual(['Hi ', 'there']);
    const [request] = api.requests;
    expect(request).toMatchObject({
      method: 'POST',
      url: '/chat/stream',
      body: { messages: [{ role: 'user', content: 'hello' }] },
    });
    expect(request!.headers.get('Accept')).toBe('text/event-stream');
    expect(request!.headers.get('Cache-Control')).toBe('no-cache');
  });

  it.each([
    {
      name: 'an error event',
      answer: { status: 200, body: 'data: {"error":"quota"}\n' },
      message: 'quota',
    },
    {
      name: 'an HTTP error',
      answer: { status: 500, body: {} },
      message: 'Request failed with status code 500',
    },
  ])('rejects on $name', async ({ answer, message }) => {
    api.answer = () => answer;
    await expect(
      store()
        .dispatch(streamChat({ messages: [], onChunk: () => undefined }))
        .unwrap(),
    ).rejects.toMatchObject({ message });
  });
});

describe('getIntent', () => {
  it.each([
    { body: { success: true, data: { intent: 'merge spaces' } }, intent: 'merge spaces' },
    { body: { success: true, data: {} }, intent: undefined },
    { body: { success: true }, intent: undefined },
  ])('answers $intent for $body', async ({ body, intent }) => {
    api.answer = () => ({ status: 200, body });
    const answer = await store()
      .dispatch(getIntent({ agent: 'Quibbo', message: 'Merge them' }))
      .unwrap();
    expect(answer).toBe(intent);
    expect(api.requests[0]).toMatchObject({
      method: 'POST',
      url: '/chat/classify',
      body: { agent: 'Quibbo', message: 'Merge them' },
    });
  });

  it('rejects when the request fails', async () => {
    api.answer = () => networkDown;
    await expect(
      store()
        .dispatch(getIntent({ agent: 'Quibbo', message: 'x' }))
        .unwrap(),
    ).rejects.toMatchObject({ message: 'Network Error' });
  });
});
