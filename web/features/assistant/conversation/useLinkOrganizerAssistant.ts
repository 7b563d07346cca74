import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import toast from 'react-hot-toast';
import { useNavigate } from 'react-router';
import { useAppDispatch, useAppSelector } from '../../../data/hooks';
import { selectCurrentUser } from '../../../data/users/userSlice';
import { streamChat } from '../../../data/chat/chatThunks';
import { clearMemory } from '../../../data/memory/memorySlice';
import type { Space } from '../../../data/records';
import { clearAllAnalyses } from '../../../data/resources/resourceSlice';
import { selectCurrentSpace, selectSearchableSpaces } from '../../../data/spaces/spacesSlice';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import {
  extractNewSpaceName,
  extractSearchTerm,
  extractSpaceName,
  intentClassifier,
  matchCommand,
} from './commands';
import type {
  AssistantCommand,
  AssistantMessage,
  AssistantState,
  ConversationContext,
  ConversationSnapshot,
  ValidatedLink,
} from './conversationTypes';
import { extractLinks, processLinks, toValidatedLinks } from './links';
import {
  mergeConfirmationStep,
  mergeNameStep,
  saveValidatedLinks,
  selectSuggestedSpace,
  startMerge,
  suggestSpaces,
  toggleMergeSelection,
} from './spaceOps';

export interface LinkOrganizerOptions {
  /** Called with the link URLs handed to a successful creation. */
  onDiscover: (urls: string[]) => void;
  /** The panel's close button calls it; without it the button goes home. */
  onClose?: () => void;
  isCreateSpaceMode?: boolean;
  isAddPlaylistMode?: boolean;
  currentSpaceId?: string;
}

const notUnderstood = "I'm sorry, I don't understand that command. Please try again.";
const noLinksFound =
  "I didn't find any links in your message. Please share the links you'd like to add to your space, or type 'reset' to start it over.";
const chatFailed = 'Sorry, I encountered an error while processing your request. Please try again.';

/** Random base-36 digits followed by the current time in base 36. */
export function makeMessageId(): string {
  return Math.random().toString(36).slice(2) + Date.now().toString(36);
}

function message(
  type: AssistantMessage['type'],
  content: string,
  extra?: Partial<AssistantMessage>,
) {
  return {
    id: makeMessageId(),
    type,
    content,
    timestamp: new Date(),
    ...extra,
  } as AssistantMessage;
}

/** The opening question, whose inline answer arrives as the search command. */
export function greetingMessage(isCreateSpaceMode: boolean): AssistantMessage {
  return message(
    'bot',
    isCreateSpaceMode
      ? 'What should we call your new space?'
      : "Let's first pick space you want to save or create...",
    {
      showTextInput: true,
      textInputLabel: 'Please enter a space name here.',
      textInputPlaceholder: 'Enter space name',
      textInputCommand: 'search space',
    },
  );
}

const initialSnapshot: ConversationSnapshot = {
  state: 'greeting',
  spaceName: '',
  validatedLinks: [],
  pickedSpace: undefined,
  mergeSelection: [],
  processing: false,
  autoSaving: false,
};

/** States whose input skips the command table and goes straight to the step. */
const unroutedStates: readonly AssistantState[] = [
  'waiting_links',
  'adding_to_existing',
  'waiting_title',
];
const linkStepStates: readonly AssistantState[] = [
  'waiting_links',
  'ready_to_save',
  'adding_to_existing',
];

const playlistMarker = /\[EXTRACT_PLAYLIST:\s*([^\]]+)\]/;

/**
 * The conversation of the link-organizer assistant: its messages and state,
 * the routing of every input and the context the link and space operations
 * work through. Each reset starts a new round: what the operations of an
 * earlier round (or of an unmounted panel) still deliver changes nothing,
 * and their pending timers are cancelled.
 */
export function useLinkOrganizerAssistant({
  onDiscover,
  onClose,
  isCreateSpaceMode = false,
  isAddPlaylistMode = false,
  currentSpaceId,
}: LinkOrganizerOptions) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const userId = useAppSelector(selectCurrentUser)?.id;
  const searchableSpaces = useAppSelector(selectSearchableSpaces);
  const currentSpace = useAppSelector(selectCurrentSpace);

  const targetSpace: Space | undefined = isCreateSpaceMode
    ? currentSpaceId !== undefined && currentSpace?.id === currentSpaceId
      ? currentSpace
      : undefined
    : (currentSpace ?? undefined);

  const [messages, setMessages] = useState<AssistantMessage[]>([]);
  const [draft, setDraft] = useState('');
  const [snapshot, setSnapshot] = useState<ConversationSnapshot>(initialSnapshot);
  const [started, setStarted] = useState(false);
  const [streaming, setStreaming] = useState(false);

  // Mirrors of the state that the operations read between renders.
  const live = useRef(initialSnapshot);
  const liveMessages = useRef<AssistantMessage[]>([]);
  const liveStreaming = useRef(false);
  const liveDraft = useRef('');
  const round = useRef(0);
  const mounted = useRef(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const inputRef = useRef<HTMLTextAreaElement | null>(null);
  // Playlist offers of free-chat replies, by the id of the offering message.
  const playlistOffers = useRef(new Map<string, string>());

  // The latest values of what the context reads from the component.
  const latest = {
    dispatch,
    navigate,
    userId,
    searchableSpaces,
    targetSpace,
    isAddPlaylistMode,
    isCreateSpaceMode,
    onDiscover,
    onClose,
  };
  const world = useRef(latest);
  world.current = latest;

  const setMessageList = useCallback((next: AssistantMessage[]) => {
    liveMessages.current = next;
    setMessages(next);
  }, []);

  const cancelTimers = useCallback(() => {
    for (const timer of timers.current) clearTimeout(timer);
    timers.current.clear();
  }, []);

  const makeContext = useCallback(
    (ownRound: number): ConversationContext => {
      const isCurrent = () => mounted.current && round.current === ownRound;
      return {
        read: () => live.current,
        update(patch) {
          if (!isCurrent()) return;
          live.current = { ...live.current, ...patch };
          setSnapshot(live.current);
        },
        addBotMessage(content, extra) {
          if (!isCurrent()) return;
          setMessageList([...liveMessages.current, message('bot', content, extra)]);
        },
        dispatch: world.current.dispatch,
        navigate(path) {
          if (isCurrent()) world.current.navigate(path);
        },
        toastSuccess(text) {
          if (isCurrent()) toast.success(text);
        },
        toastError(text) {
          if (isCurrent()) toast.error(text);
        },
        schedule(ms, run) {
          if (!isCurrent()) return;
          const timer = setTimeout(() => {
            timers.current.delete(timer);
            if (isCurrent()) run();
          }, ms);
          timers.current.add(timer);
        },
        isCurrent,
        get userId() {
          return world.current.userId;
        },
        searchableSpaces: () => world.current.searchableSpaces,
        targetSpace: () => world.current.targetSpace,
        get isAddPlaylistMode() {
          return world.current.isAddPlaylistMode;
        },
        onDiscover(urls) {
          if (isCurrent()) world.current.onDiscover(urls);
        },
        get onClose() {
          const close = world.current.onClose;
          return close ? () => close() : undefined;
        },
      };
    },
    [setMessageList],
  );

  const context = useRef<ConversationContext | null>(null);
  const currentContext = useCallback((): ConversationContext => {
    context.current ??= makeContext(round.current);
    return context.current;
  }, [makeContext]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      cancelTimers();
    };
  }, [cancelTimers]);

  // The searchable spaces, on mount and for every new signed-in user.
  useEffect(() => {
    if (!userId) return;
    dispatch(spaceThunks.getAllSearchableSpaces({ userId, viewMode: 'search' }))
      .unwrap()
      .catch(() => {});
  }, [dispatch, userId]);

  // The opening, once: as soon as there are searchable spaces, or the
  // requested space has been loaded.
  const startReady =
    searchableSpaces.length > 0 ||
    (currentSpaceId !== undefined &&
      targetSpace !== undefined &&
      targetSpace.id === currentSpaceId);
  useEffect(() => {
    if (started || !startReady) return;
    const ctx = currentContext();
    ctx.schedule(0, () => {
      dispatch(clearAllAnalyses());
      dispatch(clearMemory());
    });
    let opening: AssistantMessage;
    if (targetSpace) {
      ctx.update({
        spaceName: targetSpace.title,
        pickedSpace: targetSpace,
        validatedLinks: toValidatedLinks(targetSpace),
        state: 'waiting_links',
      });
      opening = message(
        'bot',
        isAddPlaylistMode
          ? `Please paste a YouTube playlist or LinkedIn playlist for space "${targetSpace.title}"...`
          : `Please paste new link(s) for space "${targetSpace.title}"...`,
      );
    } else {
      ctx.update({ state: 'chatting' });
      opening = greetingMessage(isCreateSpaceMode);
    }
    // The opening answers the store's loads (spaces, the requested space)
    // arriving; it runs once.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setMessageList([opening]);
    setStarted(true);
  }, [
    started,
    startReady,
    targetSpace,
    isAddPlaylistMode,
    isCreateSpaceMode,
    currentContext,
    dispatch,
    setMessageList,
  ]);

  const changeDraft = useCallback((text: string) => {
    liveDraft.current = text;
    setDraft(text);
  }, []);

  const setStreamingFlag = useCallback((on: boolean) => {
    liveStreaming.current = on;
    setStreaming(on);
  }, []);

  const appendUserMessage = useCallback(
    (text: string) => setMessageList([...liveMessages.current, message('user', text)]),
    [setMessageList],
  );

  const reset = useCallback(() => {
    cancelTimers();
    round.current += 1;
    context.current = makeContext(round.current);
    playlistOffers.current.clear();
    live.current = initialSnapshot;
    setSnapshot(live.current);
    changeDraft('');
    setMessageList([greetingMessage(world.current.isCreateSpaceMode)]);
  }, [cancelTimers, makeContext, changeDraft, setMessageList]);

  const restartAsNewSpace = useCallback(
    (name?: string) => {
      const ctx = currentContext();
      const hadPicked = ctx.read().pickedSpace !== undefined;
      ctx.update({ pickedSpace: undefined, spaceName: name ?? '', state: 'waiting_title' });
      if (name) {
        if (hadPicked)
          ctx.addBotMessage(
            `Got it! I'll change the space name to "${name}" and create a new space instead of adding to the existing one. Let me check for similar existing spaces...`,
          );
        void suggestSpaces(ctx, name);
      } else {
        ctx.addBotMessage(
          hadPicked
            ? "Sure! I'll create a new space instead. What would you like to name your space?"
            : 'Sure! What would you like to search or name your space?',
        );
      }
    },
    [currentContext],
  );

  const updateMessage = useCallback(
    (id: string, patch: Partial<AssistantMessage>) =>
      setMessageList(liveMessages.current.map((m) => (m.id === id ? { ...m, ...patch } : m))),
    [setMessageList],
  );

  const streamFreeChat = useCallback(
    async (text: string) => {
      const ctx = currentContext();
      const id = makeMessageId();
      let reply = '';
      setMessageList([
        ...liveMessages.current,
        { id, type: 'ai', content: '', timestamp: new Date(), isStreaming: true },
      ]);
      setStreamingFlag(true);
      // Tokens that arrive together are drawn together: one change of the
      // list per turn of the event loop, not one per token.
      let drawPending = false;
      const showReply = () => {
        if (drawPending) return;
        drawPending = true;
        queueMicrotask(() => {
          drawPending = false;
          if (ctx.isCurrent()) updateMessage(id, { content: reply });
        });
      };
      const finish = () => {
        setStreamingFlag(false);
        updateMessage(id, { content: reply, isStreaming: false });
      };
      try {
        await dispatch(
          streamChat({
            messages: [{ role: 'user', content: text }],
            onChunk: (token) => {
              reply += token;
              showReply();
            },
          }),
        ).unwrap();
      } catch {
        if (!mounted.current) return;
        ctx.addBotMessage(chatFailed);
        finish();
        return;
      }
      if (!mounted.current) return;
      finish();
      if (!ctx.isCurrent()) return;
      const playlist = playlistMarker.exec(reply)?.[1]?.trim();
      if (playlist) {
        const offer = message(
          'bot',
          `I spotted a playlist in my answer: ${playlist}\nShall I check its links for you?`,
          { showButton: true, buttonText: '🔍 Check playlist links', buttonCommand: playlist },
        );
        playlistOffers.current.set(offer.id, playlist);
        setMessageList([...liveMessages.current, offer]);
      }
    },
    [currentContext, dispatch, setMessageList, setStreamingFlag, updateMessage],
  );

  const handleCreate = useCallback((ctx: ConversationContext, text: string) => {
    const name = extractSpaceName(text) ?? (ctx.read().spaceName || undefined);
    if (name) {
      ctx.addBotMessage(
        `Got it! I'll create "${name}". Now, please share your links with me - paste multiple or send one by one.`,
      );
      ctx.update({ state: 'waiting_links', spaceName: name });
    } else {
      ctx.addBotMessage('Great! What would you like to search or name your new space?');
      ctx.update({ state: 'waiting_title' });
    }
  }, []);

  const handleSearch = useCallback((ctx: ConversationContext, text: string) => {
    const term = extractSearchTerm(text);
    if (term) {
      ctx.addBotMessage(`Got it! I'll search for "${term}".`);
      ctx.update({ state: 'waiting_title' });
      void suggestSpaces(ctx, term);
    } else {
      ctx.addBotMessage('Please provide a space name to search for.');
      ctx.update({ state: 'waiting_title' });
    }
  }, []);

  const handleRename = useCallback(
    (ctx: ConversationContext, text: string) => {
      const newName = extractNewSpaceName(text);
      const { spaceName, pickedSpace } = ctx.read();
      if (newName) {
        const from = spaceName ? ` from "${spaceName}"` : '';
        const instead = pickedSpace ? ` (instead of adding to "${pickedSpace.title}")` : '';
        ctx.addBotMessage(
          `Got it! I'll change the space name${from} to "${newName}"${instead}. Let me check for similar existing spaces...`,
        );
        restartAsNewSpace(newName);
      } else {
        const currently = spaceName ? ` (currently "${spaceName}")` : '';
        const instead = pickedSpace
          ? ` I'll also create a new space instead of adding to "${pickedSpace.title}".`
          : '';
        ctx.addBotMessage(
          `I understand you want to change the space name${currently}.${instead} What would you like to call it instead?`,
        );
        restartAsNewSpace();
      }
    },
    [restartAsNewSpace],
  );

  /** Input refused: a link check or a free-chat reply is running. */
  const isBusy = useCallback(() => live.current.processing || liveStreaming.current, []);

  const submitInput = useCallback(
    async (commandText?: string) => {
      const fromDraft = commandText === undefined;
      if (fromDraft && !liveDraft.current.trim()) return;
      if (isBusy()) return;
      const text = (fromDraft ? liveDraft.current : commandText).trim();
      if (fromDraft) {
        changeDraft('');
        if (inputRef.current) inputRef.current.style.height = '';
      }
      appendUserMessage(text);
      if (text.toLowerCase() === 'reset' || text.toLowerCase() === '/reset') {
        reset();
        return;
      }

      const ctx = currentContext();
      const arrivedIn = ctx.read().state;
      let command: AssistantCommand | undefined;
      if (!unroutedStates.includes(arrivedIn)) {
        command = await matchCommand(text, intentClassifier(dispatch));
        if (!ctx.isCurrent()) return;
        switch (command) {
          case undefined:
            // A merged-space name, "yes" or "no" is what the merge's last step waits
            // for, and more links what a batch ready to save does; no classifier
            // names a command for them, and free chat would leave both steps
            // unreachable.
            if (arrivedIn === 'confirming_merge') break;
            if (arrivedIn === 'ready_to_save' && extractLinks(text).length > 0) break;
            ctx.update({ state: 'chatting' });
            await streamFreeChat(text);
            return;
          case 'create new space':
            handleCreate(ctx, text);
            return;
          case 'merge spaces':
            await startMerge(ctx);
            return;
          case 'rename space':
            handleRename(ctx, text);
            return;
          case 'search space':
            handleSearch(ctx, text);
            break;
          case 'confirm merge':
          case 'cancel merge':
            break;
          default:
            ctx.addBotMessage(notUnderstood);
        }
      }

      if (arrivedIn === 'waiting_title' || arrivedIn === 'showing_suggestions') {
        await suggestSpaces(ctx, text);
      } else if (linkStepStates.includes(arrivedIn)) {
        const links = extractLinks(text);
        if (links.length > 0) {
          ctx.update({ state: 'processing_links' });
          await processLinks(ctx, links);
        } else if (text.toLowerCase() === 'done') {
          await saveValidatedLinks(ctx, ctx.read().validatedLinks);
        } else {
          ctx.addBotMessage(noLinksFound);
        }
      } else if (arrivedIn === 'selecting_spaces_to_merge') {
        await mergeConfirmationStep(ctx, text, command);
      } else if (arrivedIn === 'confirming_merge') {
        await mergeNameStep(ctx, text, command);
      }
    },
    [
      appendUserMessage,
      changeDraft,
      currentContext,
      dispatch,
      handleCreate,
      handleRename,
      handleSearch,
      isBusy,
      reset,
      streamFreeChat,
    ],
  );

  /**
   * A message's button. A playlist that a free-chat reply offered is checked
   * when the user asks for it, and never saved without a further step; any
   * other button submits its command.
   */
  const pressMessageButton = useCallback(
    async (offer: AssistantMessage) => {
      const playlist = playlistOffers.current.get(offer.id);
      if (playlist === undefined) {
        if (offer.buttonCommand !== undefined) await submitInput(offer.buttonCommand);
        return;
      }
      if (isBusy()) return;
      appendUserMessage(offer.buttonText ?? playlist);
      const ctx = currentContext();
      ctx.update({ state: 'processing_links' });
      await processLinks(ctx, [playlist], { autoSave: false });
    },
    [appendUserMessage, currentContext, isBusy, submitInput],
  );

  const pickSuggestedSpace = useCallback(
    (space: Space) => selectSuggestedSpace(currentContext(), space),
    [currentContext],
  );
  const toggleMergeSpace = useCallback(
    (space: Space) => toggleMergeSelection(currentContext(), space),
    [currentContext],
  );
  const quickSave = useCallback(
    (links: ValidatedLink[] = live.current.validatedLinks) =>
      saveValidatedLinks(currentContext(), links),
    [currentContext],
  );

  const close = useCallback(() => {
    if (onClose) onClose();
    else navigate('/');
  }, [navigate, onClose]);

  // What the panel's controls call; stable for the panel's whole life.
  const actions = useMemo(
    () => ({
      setDraft: changeDraft,
      submitInput,
      pressMessageButton,
      pickSuggestedSpace,
      toggleMergeSpace,
      quickSave,
      restartAsNewSpace,
      close,
    }),
    [
      changeDraft,
      submitInput,
      pressMessageButton,
      pickSuggestedSpace,
      toggleMergeSpace,
      quickSave,
      restartAsNewSpace,
      close,
    ],
  );

  return { messages, draft, started, streaming, ...snapshot, inputRef, actions };
}

export type LinkOrganizerConversation = ReturnType<typeof useLinkOrganizerAssistant>;
export type LinkOrganizerActions = LinkOrganizerConversation['actions'];
