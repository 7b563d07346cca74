import { createAsyncThunk } from '@reduxjs/toolkit';
import {
  classifyMessage,
  readChatStream,
  requestChatStream,
  type ChatMessage,
} from './chatService';

// No slice reacts to these; the assistant awaits each unwrapped result.

/** Reads a free-chat answer to its end, handing each token to `onChunk`. */
export const streamChat = createAsyncThunk<
  boolean,
  { messages: ChatMessage[]; onChunk: (token: string) => void }
>('chat/stream', async ({ messages, onChunk }) =>
  readChatStream(await requestChatStream(messages), onChunk),
);

/** The command word the back end reads in a sentence, if any. */
export const getIntent = createAsyncThunk<string | undefined, { agent: string; message: string }>(
  'chat/intent',
  async ({ agent, message }) => {
    const intent = (await classifyMessage(agent, message))?.data?.intent;
    return typeof intent === 'string' ? intent : undefined;
  },
);

export const chatThunks = { streamChat, getIntent };
